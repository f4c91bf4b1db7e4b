// Where the panel keeps what the page sends: generated places, plain names, nothing
// replaced and nothing outside its directory.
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

TEST(PanelUploads, NamesFromThePageBecomePlainBaseNames) {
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
      {"k\xc3\xa4se;rm -rf $HOME.wav", "k__se_rm -rf _HOME.wav"},
      {"line\nbreak.wav", "line_break.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(Uploads::CleanName(c.given), c.stored) << c.given;
  EXPECT_EQ(Uploads::CleanName(std::string(200, 'x') + ".wav").size(), 64u);
}

TEST(PanelUploads, EachUploadGetsAPlaceOfItsOwnInsideTheStateDirectory) {
  sorcom::testing::TempDir dir;
  Uploads uploads(dir.path());
  const std::string a = uploads.Store("../piano.wav", "first");
  const std::string b = uploads.Store("piano.wav", "second");
  ASSERT_NE(a, b);
  const std::string pa = uploads.Path(a), pb = uploads.Path(b);
  ASSERT_NE(pa, pb);
  for (const std::string& p : {pa, pb}) {
    EXPECT_EQ(p.rfind(dir.path() + "/panel-uploads/", 0), 0u) << p;
    EXPECT_EQ(std::filesystem::path(p).filename(), "piano.wav");
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  std::ifstream in(pa);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first");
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
    EXPECT_THROW(uploads.Store("piano.wav", "sample data"), std::runtime_error) << c.what;
    size_t kept = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      kept += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(kept, 0u) << c.what;
  }
}

}  // namespace
}  // namespace sorcom_panel
