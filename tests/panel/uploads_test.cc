// Where the panel keeps what the page sends: generated places, readable names, nothing
// replaced, nothing outside its directory, and nothing left once an upload's operation
// ended, the panel ended, or a panel that was killed is followed by the next one.
#include "uploads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/file_faults.h"
#include "support/temp_dir.h"

namespace sorcom_panel {
namespace {

size_t FilesUnder(const std::string& dir) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
    n += e.is_regular_file() && e.path().filename() != ".lock" ? 1 : 0;
  return n;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PanelUploads, NamesFromThePageBecomeReadableBaseNames) {
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {
      {"piano.wav", "piano.wav"},
      {"../../etc/passwd", "passwd"},
      {"C:\\SND\\Grand Piano.wav", "Grand Piano.wav"},
      {"..", "upload"},
      {".hidden.wav", "hidden.wav"},
      {"", "upload"},
      {"a/b/", "upload"},
      // Letters of every script stay; nothing here is ever given to a shell.
      {"k\xc3\xa4se;rm -rf $HOME.wav", "k\xc3\xa4se;rm -rf $HOME.wav"},
      {"Fl\xc3\xbbte douce.wav", "Fl\xc3\xbbte douce.wav"},
      // What a terminal or a path would take as something else is replaced.
      {"line\nbreak.wav", "line_break.wav"},
      {"bell\x07.wav", "bell_.wav"},
      {"c1\xc2\x85x.wav", "c1_x.wav"},
      {"broken\xc3.wav", "broken_.wav"},
      {"overlong\xc0\xaf.wav", "overlong__.wav"},
      // The record takes 16 bytes: a letter cut in half there goes.
      {"abcdefghijklmno\xc3\xa9.wav", "abcdefghijklmno.wav"},
      {"abcdefghijklmn\xc3\xa9z.wav", "abcdefghijklmn\xc3\xa9z.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(Uploads::CleanName(c.given), c.stored) << c.given;
  EXPECT_LE(Uploads::CleanName(std::string(200, 'x') + ".wav").size(), 120u);
}

TEST(PanelUploads, EachUploadGetsAPlaceOfItsOwnInThisRunsDirectory) {
  sorcom::testing::TempDir dir;
  Uploads uploads(dir.path());
  uploads.Begin();
  const std::string a = uploads.Store("../piano.wav", "first");
  const std::string b = uploads.Store("piano.wav", "second");
  ASSERT_NE(a, b);
  const std::string pa = uploads.Path(a), pb = uploads.Path(b);
  ASSERT_NE(pa, pb);
  for (const std::string& p : {pa, pb}) {
    EXPECT_EQ(p.rfind(uploads.run_directory() + "/", 0), 0u) << p;
    EXPECT_EQ(uploads.run_directory().rfind(dir.path() + "/panel-uploads/run-", 0), 0u);
    EXPECT_EQ(std::filesystem::path(p).filename(), "piano.wav");
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(Contents(pa), "first");
  EXPECT_EQ(uploads.Path("not-an-id"), "");
  EXPECT_EQ(uploads.Path(""), "");
}

// A write, flush or creation the disk refuses makes Store fail and keeps nothing: no
// half-written file for a later load to play.
TEST(PanelUploads, AStoreTheDiskRefusesFailsAndLeavesNoFile) {
  const struct {
    const char* what;
    void (*set)(sorcom::testing::FaultyFiles&);
  } cases[] = {
      {"the write fails", [](sorcom::testing::FaultyFiles& f) { f.FailWrite(1); }},
      {"the disk fills up mid-write", [](sorcom::testing::FaultyFiles& f) { f.DiskFullAfter(3); }},
      {"the flush fails", [](sorcom::testing::FaultyFiles& f) { f.FailFlush(); }},
      {"no new file is taken", [](sorcom::testing::FaultyFiles& f) { f.RefuseNewFiles(); }},
  };
  for (const auto& c : cases) {
    sorcom::testing::TempDir dir;
    sorcom::FileSystem files;
    auto faults = std::make_shared<sorcom::testing::FaultyFiles>();
    c.set(*faults);
    files.InstallFaults(faults);
    Uploads uploads(dir.path(), files);
    uploads.Begin();
    EXPECT_THROW(uploads.Store("piano.wav", "sample data"), std::runtime_error) << c.what;
    EXPECT_EQ(FilesUnder(dir.path()), 0u) << c.what;
  }
}

// A body cut in the middle (the upload is dropped before its end) and an upload whose
// operation ended leave nothing; the panel's end takes its run's directory.
TEST(PanelUploads, UploadsGoWhenCutWhenTheirOperationEndsAndWhenThePanelEnds) {
  sorcom::testing::TempDir dir;
  std::string run;
  {
    Uploads uploads(dir.path());
    uploads.Begin();
    run = uploads.run_directory();
    {
      std::unique_ptr<Uploads::Incoming> cut = uploads.Start("half.wav");
      ASSERT_TRUE(cut->Write("RIFF", 4));
      EXPECT_EQ(FilesUnder(dir.path()), 1u);
    }
    EXPECT_EQ(FilesUnder(dir.path()), 0u);
    std::unique_ptr<Uploads::Incoming> whole = uploads.Start("whole.wav");
    ASSERT_TRUE(whole->Write("RIFF", 4));
    ASSERT_TRUE(whole->Write("....", 4));
    EXPECT_EQ(whole->bytes(), 8u);
    const std::string id = whole->Finish();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(Contents(uploads.Path(id)), "RIFF....");
    uploads.Remove(id);
    EXPECT_EQ(uploads.Path(id), "");
    EXPECT_EQ(FilesUnder(dir.path()), 0u);
    uploads.Store("kept.wav", "until the end");
    EXPECT_EQ(FilesUnder(dir.path()), 1u);
  }
  EXPECT_FALSE(std::filesystem::exists(run));
  EXPECT_EQ(FilesUnder(dir.path()), 0u);
}

// What a killed panel left is removed by the next one; a panel still running keeps its
// uploads however many others start.
TEST(PanelUploads, WhatAKilledRunLeftGoesAtTheNextStartButARunningOnesStays) {
  sorcom::testing::TempDir dir;
  const std::string root = dir.path() + "/panel-uploads";
  std::filesystem::create_directories(root + "/run-left0ver00/0123456789ab");
  std::ofstream(root + "/run-left0ver00/0123456789ab/old.wav") << "left over";
  std::filesystem::create_directories(root + "/0123456789ab");  // an earlier layout
  std::ofstream(root + "/0123456789ab/older.wav") << "left over";
  Uploads running(dir.path());
  running.Begin();
  const std::string id = running.Store("mine.wav", "in use");
  Uploads next(dir.path());
  next.Begin();
  EXPECT_FALSE(std::filesystem::exists(root + "/run-left0ver00"));
  EXPECT_FALSE(std::filesystem::exists(root + "/0123456789ab"));
  EXPECT_EQ(Contents(running.Path(id)), "in use");
  EXPECT_NE(running.run_directory(), next.run_directory());
}

}  // namespace
}  // namespace sorcom_panel
