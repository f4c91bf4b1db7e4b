// Every writer of a file (bank files, SYX files, sorcom.ini, the emulated synth's state
// file) replaces its target the same way, decided by the target: a link is followed and
// stays, a read-only file is refused untouched, the mode, owner and group are kept, a
// file whose directory takes no new file or that has a second hard link is updated in
// place (room reserved first, so a full disk leaves it whole), a FIFO or device is
// written into as it is, the directory is synced after the rename, any legal name (255
// bytes) saves, and the temporary file is made exclusively under a name nobody can plant
// a link at beforehand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
  // It edits the old file (the settings writer): a target it cannot read as a file, a
  // FIFO or a device, is refused rather than written into.
  bool edits = false;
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
         },
         true},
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
  // The files in `dir`, less the lock files the settings writer keeps beside its file.
  static long Files(const std::string& dir) {
    long n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (!(name.starts_with(".") && name.ends_with(".lock"))) ++n;
    }
    return n;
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
      SCOPED_TRACE("the directory is synced after the rename");
      const std::string out = Out();
      const std::string target = out + "/target";
      Write(target, kOld);
      faults->Clear();
      EXPECT_TRUE(writer.write(target));
      EXPECT_EQ(faults->events(), (std::vector<std::string>{"rename " + target, "sync " + out}));
      Write(target, kOld);  // something to change: a write that changes nothing writes nothing
      faults->FailDirectorySync();
      EXPECT_FALSE(writer.write(target)) << "a save that may not survive a crash returned";
      faults->Clear();
      EXPECT_EQ(Files(out), 1) << "a temporary file was left";
    }
    {
      SCOPED_TRACE("a file with a second hard link stays one file");
      const std::string out = Out();
      Write(out + "/target", kOld);
      ASSERT_EQ(::link((out + "/target").c_str(), (out + "/other").c_str()), 0);
      EXPECT_TRUE(writer.write(out + "/target"));
      EXPECT_EQ(Stat(out + "/target").st_ino, Stat(out + "/other").st_ino);
      EXPECT_EQ(Read(out + "/other"), expected);
      EXPECT_EQ(Files(out), 2);
    }
    {
      SCOPED_TRACE("a FIFO is written into as it is, and refused while nobody reads it");
      const std::string fifo = Out() + "/fifo";
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      EXPECT_FALSE(writer.write(fifo));
      const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      EXPECT_EQ(writer.write(fifo), !writer.edits);
      std::string got(expected.size() + 16, '\0');
      const ssize_t n = ::read(reader, got.data(), got.size());
      ::close(reader);
      got.resize(n > 0 ? static_cast<size_t>(n) : 0);
      EXPECT_EQ(got, writer.edits ? std::string() : expected);
      EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));
    }
    {
      SCOPED_TRACE("a full disk while a file is updated in place leaves it whole");
      for (uint64_t room : {uint64_t{expected.size() / 2}, uint64_t{expected.size() + 1}}) {
        SCOPED_TRACE(room);
        const std::string target = Out() + "/target";
        Write(target, kOld);
        faults->RefuseNewFiles();
        faults->DiskFullAfter(room);
        EXPECT_FALSE(writer.write(target));
        faults->Clear();
        EXPECT_EQ(Read(target), kOld);
      }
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

// What only root may bring about: a device node named as the target is written into and
// stays a device; a user's file saved by root stays the user's.
TEST_F(FileWritersTest, ADeviceStaysADeviceAndAnOwnersFileStaysTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes and gives files away";
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    const std::string expected = Expected(writer);
    const std::string out = Out();
    const std::string null = out + "/null";
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    EXPECT_EQ(writer.write(null), !writer.edits);
    EXPECT_TRUE(S_ISCHR(Stat(null).st_mode)) << "the device was replaced";
    const std::string target = out + "/target";
    Write(target, kOld);
    ASSERT_EQ(::chown(target.c_str(), 12345, 23456), 0);
    EXPECT_TRUE(writer.write(target));
    EXPECT_EQ(Read(target), expected);
    EXPECT_EQ(Stat(target).st_uid, 12345u);
    EXPECT_EQ(Stat(target).st_gid, 23456u);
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
