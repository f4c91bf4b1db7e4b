// Every writer of a file (bank files, SYX files, sorcom.ini, the emulated synth's state
// file) replaces its target the same way, decided by the target: a link is followed and
// stays, a read-only file is refused untouched, the mode is kept, a file whose directory
// takes no new file is written in place, any legal name (255 bytes) saves, and the
// temporary file is made exclusively under a name nobody can plant a link at beforehand.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bankfile/bank_file.h"
#include "bankfile/syx_export.h"
#include "platform/files/profile.h"
#include "platform/files/replace_file.h"
#include "platform/midi/emulated_synth_state.h"
#include "sample/sample_fixture.h"
#include "support/file_faults.h"

namespace sorcom {
namespace {

namespace fs = std::filesystem;

constexpr char kOld[] = "; kept\n";

struct Writer {
  const char* name;
  std::function<bool(const std::string& path)> write;
};

class FileWritersTest : public testing::SampleFixture {
 protected:
  FileWritersTest() {
    testing::PutRecord(synth(0).m_bank, testing::Item(3, 5, 30, 9, "prog"));
    emu(emu_id).PutRamItem(testing::Item(3, 6, 20, 4, "ram"));
    platform.Files().InstallFaults(faults);
  }
  ~FileWritersTest() override { platform.Files().InstallFaults(nullptr); }

  std::vector<Writer> Writers() {
    return {
        {"bank file",
         [this](const std::string& p) {
           return WriteBankFile(p.c_str(), 0, synth(0).m_bank, nullptr, platform.Files());
         }},
        {"SYX file",
         [this](const std::string& p) {
           TaskGuard guard(app->lock());
           return WriteSyxFile(synth(0), p.c_str()) == 0;
         }},
        {"settings file",
         [this](const std::string& p) {
           return ProfileWriteString(platform.Files(), p, "Sorcom", "Patch Delay", "20");
         }},
        {"state file",
         [this](const std::string& p) {
           return SaveEmulatedSynthState(emu(emu_id), platform.Files(), p);
         }},
    };
  }

  // A fresh, empty directory for the files of one case.
  std::string Out() {
    const std::string out = dir.File("out");
    fs::remove_all(out);
    fs::create_directory(out);
    return out;
  }
  static std::string Read(const std::string& path) {
    const auto bytes = wavtest::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
  static void Write(const std::string& path, const std::string& text) {
    wavtest::WriteBytes(path, wavtest::Bytes(text.begin(), text.end()));
  }
  static struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
  }
  // What `writer` makes of a file holding kOld.
  std::string Expected(const Writer& writer) {
    const std::string ref = Out() + "/reference";
    Write(ref, kOld);
    EXPECT_TRUE(writer.write(ref));
    return Read(ref);
  }

  std::shared_ptr<testing::FaultyFiles> faults = std::make_shared<testing::FaultyFiles>();
};

TEST_F(FileWritersTest, EveryWriterReplacesItsTargetAsTheTargetDecides) {
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    faults->Clear();
    const std::string expected = Expected(writer);
    ASSERT_NE(expected, kOld);

    {
      SCOPED_TRACE("a name of 255 bytes");
      const std::string target = Out() + "/" + std::string(251, 'n') + ".sbf";
      Write(target, kOld);
      EXPECT_TRUE(writer.write(target));
      EXPECT_EQ(Read(target), expected);
    }
    {
      SCOPED_TRACE("a link to the file");
      const std::string out = Out();
      fs::create_directory(out + "/real");
      Write(out + "/real/file", kOld);
      ASSERT_EQ(::symlink("real/file", (out + "/link").c_str()), 0);
      EXPECT_TRUE(writer.write(out + "/link"));
      EXPECT_TRUE(fs::is_symlink(out + "/link")) << "the link was replaced";
      if (fs::is_symlink(out + "/link")) {
        EXPECT_EQ(fs::read_symlink(out + "/link"), "real/file");
      }
      EXPECT_EQ(Read(out + "/real/file"), expected);
    }
    {
      SCOPED_TRACE("a read-only file");
      const std::string target = Out() + "/target";
      Write(target, kOld);
      ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
      EXPECT_FALSE(writer.write(target));
      EXPECT_EQ(Read(target), kOld);
      EXPECT_EQ(Stat(target).st_mode & 07777, 0444u);
    }
    {
      SCOPED_TRACE("the mode is kept");
      const std::string target = Out() + "/target";
      Write(target, kOld);
      ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
      EXPECT_TRUE(writer.write(target));
      EXPECT_EQ(Read(target), expected);
      EXPECT_EQ(Stat(target).st_mode & 07777, 0604u);
    }
    {
      SCOPED_TRACE("a directory that takes no new file");
      const std::string target = Out() + "/target";
      Write(target, kOld);
      const ino_t inode = Stat(target).st_ino;
      faults->RefuseNewFiles();
      EXPECT_TRUE(writer.write(target));
      faults->Clear();
      EXPECT_EQ(Read(target), expected);
      EXPECT_EQ(Stat(target).st_ino, inode) << "not written in place";
    }
    {
      SCOPED_TRACE("a link planted where the temporary file is made");
      const std::string out = Out();
      const std::string target = out + "/bank.sbf";
      Write(target, kOld);
      Write(out + "/victim", "victim");
      std::vector<std::string> made;
      faults->WatchCreates([&](const std::string& path) {
        if (made.empty()) {
          EXPECT_EQ(::symlink((out + "/victim").c_str(), path.c_str()), 0);
        }
        made.push_back(path);
      });
      EXPECT_TRUE(writer.write(target));
      faults->Clear();
      EXPECT_EQ(Read(out + "/victim"), "victim") << "the planted link was followed";
      EXPECT_EQ(Read(target), expected);
      EXPECT_GE(made.size(), 2u) << "the temporary file was not made exclusively";
      for (const std::string& path : made) {
        const fs::path temp(path);
        EXPECT_EQ(fs::canonical(temp.parent_path()), fs::canonical(out));
        const std::string name = temp.filename().string();
        EXPECT_LE(name.size(), 32u);
        EXPECT_EQ(name.find("bank"), std::string::npos) << "a name derived from the target";
        EXPECT_EQ(name.find(std::to_string(::getpid())), std::string::npos);
      }
      if (made.size() >= 2) {
        EXPECT_NE(made[0], made[1]);
      }
    }
  }
}

// The real thing where permissions bind: a directory the user may not write to.
TEST_F(FileWritersTest, AWritableFileInAClosedDirectoryIsWrittenInPlace) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  for (const Writer& writer : Writers()) {
    // sorcom.ini takes its lock on a companion file, which a closed directory must
    // already hold.
    if (std::string(writer.name) == "settings file") continue;
    SCOPED_TRACE(writer.name);
    const std::string expected = Expected(writer);
    const std::string out = Out();
    const std::string target = out + "/target";
    Write(target, kOld);
    ASSERT_EQ(::chmod(out.c_str(), 0555), 0);
    EXPECT_TRUE(writer.write(target));
    EXPECT_FALSE(writer.write(out + "/new")) << "a new file in a closed directory";
    ::chmod(out.c_str(), 0755);
    EXPECT_EQ(Read(target), expected);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace sorcom
