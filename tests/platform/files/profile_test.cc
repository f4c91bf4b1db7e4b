// Settings files: lookups without regard to case, integer parsing, and writes that touch
// only the line concerned and keep the file's line endings.
#include "platform/files/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/file_lock.h"
#include "support/temp_dir.h"

namespace sorcom {
namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { ini_ = dir_ + "/sorcom.ini"; }

  // Binary mode and truncation make the file exactly these bytes. The stream closes on return, so
  // the code under test sees all of them.
  void Put(const std::string& content) {
    std::ofstream out(ini_, std::ios::binary | std::ios::trunc);
    out << content;
  }
  // Reads in binary mode so that CR and LF can be compared byte for byte. A missing file gives an
  // empty string.
  std::string Contents() const {
    std::ifstream in(ini_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Entries of the directory apart from the settings file's companion lock file.
  size_t EntriesInDir() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      // Just the lock file is left out, so a temporary file left by a write raises the count.
      if (e.path().string() != LockPathFor(ini_)) ++n;
    }
    return n;
  }

  testing::TempDir temp_;
  const std::string dir_ = temp_.path();
  std::string ini_;
};

TEST_F(ProfileTest, GetIntParsesLeadingDecimalText) {
  struct Case {
    const char* value;  // null: the key is absent
    int expected;
  };
  const Case cases[] = {
      {"12", 12},
      {"-5", -5},
      {"+7", 7},
      {"  3", 3},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"1 2", 1},
      {"0x10", 0},
      {"007", 7},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {nullptr, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    Put(c.value ? std::string("[S]\nk=") + c.value + "\n" : std::string("[S]\nother=1\n"));
    EXPECT_EQ(ProfileGetInt(ini_, "S", "k", 99), c.expected);
  }
}

TEST_F(ProfileTest, LookupIgnoresCaseAndBlanks) {
  // Blanks around the key, the value and the names passed in are ignored, but those inside a name
  // such as "Last Bank Loaded" count.
  Put("[Sorvello 1]\r\n  Reverb Preset =  3  \r\nLast Bank Loaded= C:\\SND\\a.sbf \r\n");
  EXPECT_EQ(ProfileGetInt(ini_, "SORVELLO 1", "reverb preset", 0), 3);
  EXPECT_EQ(ProfileGetString(ini_, " sorvello 1", "LAST BANK LOADED ", "x"), "C:\\SND\\a.sbf");
  EXPECT_EQ(ProfileGetString(ini_, "Sorvello 2", "Reverb Preset", "dflt"), "dflt");
}

TEST_F(ProfileTest, OnePairOfQuotesAroundAValueIsStripped) {
  struct Case {
    const char* value;  // as it stands after '='
    const char* read;
  };
  const Case cases[] = {
      {"\"5\"", "5"},       {"'5'", "5"},           {" \"C:\\SND\\a b.sbf\" ", "C:\\SND\\a b.sbf"},
      {"\"\"", ""},         {"\"", "\""},           {"\"5'", "\"5'"},
      {"\"a\"b\"", "a\"b"}, {"\"\"5\"\"", "\"5\""}, {"x\"5\"", "x\"5\""},
      {"\" 7 \"", " 7 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Put(std::string("[Sorvello 1]\nk=") + c.value + "\n");
    EXPECT_EQ(ProfileGetString(ini_, "Sorvello 1", "k", "dflt"), c.read);
  }
  Put("[Sorvello 1]\nReverb Preset=\"5\"\nChorus Preset= '-3' \n");
  EXPECT_EQ(ProfileGetInt(ini_, "Sorvello 1", "Reverb Preset", 0), 5);
  EXPECT_EQ(ProfileGetInt(ini_, "Sorvello 1", "Chorus Preset", 0), -3);
}

TEST_F(ProfileTest, FirstSectionAndFirstKeyWin) {
  // The k=0 above the first header belongs to no section and must not be found. The later [a] is
  // the same name as [A] without case, and its keys stay out of reach.
  Put("k=0\n[A]\nk=1\nk=2\n[B]\nk=3\n[a]\nk=4\nj=5\n");
  EXPECT_EQ(ProfileGetInt(ini_, "A", "k", -1), 1);
  EXPECT_EQ(ProfileGetInt(ini_, "B", "k", -1), 3);
  // Only the first [A] is searched, as the writer edits only the first one.
  EXPECT_EQ(ProfileGetInt(ini_, "A", "j", -1), -1);
}

TEST_F(ProfileTest, CommentsSectionsAndPlainLinesAreNotKeys) {
  // A line starting with a semicolon is no key even when ";k" is asked for, and neither is a name
  // without an equals sign. The indented [T] still counts as a header, so k=2 belongs to T and S
  // has no k.
  Put("[S]\n;k=1\nk\n [T] \nk=2\n");
  EXPECT_EQ(ProfileGetInt(ini_, "S", "k", -1), -1);
  EXPECT_EQ(ProfileGetInt(ini_, "S", ";k", -1), -1);
  EXPECT_EQ(ProfileGetInt(ini_, "T", "k", -1), 2);
}

TEST_F(ProfileTest, EmptyValueIsNotTheDefault) {
  Put("[S]\nk=\n");
  // The default stands for a missing key; a key with nothing after the equals sign has a value,
  // the empty string.
  EXPECT_EQ(ProfileGetString(ini_, "S", "k", "dflt"), "");
}

TEST_F(ProfileTest, MissingFileGivesDefaultsAndDeleteCreatesNothing) {
  EXPECT_EQ(ProfileGetInt(ini_, "S", "k", 2000), 2000);
  EXPECT_EQ(ProfileGetString(ini_, "S", "k", "dflt"), "dflt");
  // The key is already absent, so the delete succeeds with nothing to write and must not create an
  // empty file.
  EXPECT_TRUE(ProfileWriteString(ini_, "S", "k", nullptr));
  EXPECT_FALSE(std::filesystem::exists(ini_));
}

TEST_F(ProfileTest, ReplaceKeepsEveryOtherByte) {
  const std::string before =
      "; settings\n"
      "\n"
      "[Sorcom]\n"
      "  Patch Delay = 10   \n"
      "garbage line\n"
      "Sorvello 1 Dirty=0\n"
      "\t\n"
      "[Flags]\n"
      "Reboot=1";
  Put(before);
  // Section and key are given in another case than in the file. The line is found all the same and
  // keeps its own spelling.
  ASSERT_TRUE(ProfileWriteString(ini_, "sorcom", "PATCH DELAY", "250"));
  std::string expected = before;
  // The blanks after the old value go with it, so "10" and its three blanks become "250", while
  // the indent and the blanks around the equals sign stay. The last line also keeps its missing
  // line ending.
  expected.replace(expected.find("10   "), 5, "250");
  EXPECT_EQ(Contents(), expected);
  EXPECT_EQ(ProfileGetInt(ini_, "Sorcom", "Patch Delay", 0), 250);
}

// A write that would leave the file's bytes as they are leaves the file itself alone (the
// same inode, no replacement); any change of a byte replaces it.
TEST_F(ProfileTest, AWriteThatChangesNoByteLeavesTheFileAlone) {
  struct Case {
    const char* before;
    const char* key;
    const char* value;
    const char* after;
  };
  const Case cases[] = {
      {"[A]\nx=1\n", "x", "1", "[A]\nx=1\n"},
      {"[A]\r\n X = 1\r\n[B]", "x", "1", "[A]\r\n X = 1\r\n[B]"},
      {"[A]\nx=1", "x", "1", "[A]\nx=1"},
      {"[A]\nx=1\n", "x", "2", "[A]\nx=2\n"},
      {"[A]\nx=1   \n", "x", "1", "[A]\nx=1\n"},
      {"[A]\nx=1\n", "y", "1", "[A]\nx=1\ny=1\n"},
  };
  const auto inode = [&] {
    struct stat st {};
    return stat(ini_.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    std::filesystem::remove(ini_);
    Put(c.before);
    const ino_t before = inode();
    ASSERT_TRUE(ProfileWriteString(ini_, "A", c.key, c.value));
    EXPECT_EQ(Contents(), c.after);
    EXPECT_EQ(inode() == before, std::string(c.before) == c.after);
  }
}

TEST_F(ProfileTest, NewKeyGoesAfterTheLastKeyOfItsSection) {
  // The new key goes below x=1 and not directly above [B], so the comment and blank line that lead
  // into B stay next to it.
  Put("[A]\nx=1\n; about B\n\n[B]\ny=2\n");
  ASSERT_TRUE(ProfileWriteString(ini_, "a", "z", "3"));
  EXPECT_EQ(Contents(), "[A]\nx=1\nz=3\n; about B\n\n[B]\ny=2\n");

  // A section without keys takes the new line straight after its header, ahead of the blank line.
  Put("[Empty]\n\n[B]\n");
  ASSERT_TRUE(ProfileWriteString(ini_, "Empty", "k", "v"));
  EXPECT_EQ(Contents(), "[Empty]\nk=v\n\n[B]\n");
}

TEST_F(ProfileTest, MissingSectionIsAppendedAtTheEnd) {
  // The last line must be ended before the header is added, or the two would run together as
  // "x=1[Flags]".
  Put("[A]\nx=1");  // no final line ending
  ASSERT_TRUE(ProfileWriteString(ini_, "Flags", "Reboot", "0"));
  EXPECT_EQ(Contents(), "[A]\nx=1\n[Flags]\nReboot=0\n");
}

TEST_F(ProfileTest, CrlfFileKeepsCrlf) {
  Put("[A]\r\nx=1\r\n");
  // The three writes insert a key, append a section and replace a value. Each of these has to use
  // the file's CRLF, as a single bare LF would fail the comparison.
  ASSERT_TRUE(ProfileWriteString(ini_, "A", "y", "2"));
  ASSERT_TRUE(ProfileWriteString(ini_, "B", "z", "3"));
  ASSERT_TRUE(ProfileWriteString(ini_, "A", "x", "9"));
  EXPECT_EQ(Contents(), "[A]\r\nx=9\r\ny=2\r\n[B]\r\nz=3\r\n");
}

TEST_F(ProfileTest, DeleteRemovesOnlyTheKeyLine) {
  // The same key stands in both sections, so the delete has to stay within [A]. The comment above
  // the key is kept.
  Put("[A]\r\n; keep\r\nLast Bank Loaded=a.sbf\r\nx=1\r\n[B]\r\nLast Bank Loaded=b.sbf\r\n");
  ASSERT_TRUE(ProfileWriteString(ini_, "a", "last bank loaded", nullptr));
  const std::string after = "[A]\r\n; keep\r\nx=1\r\n[B]\r\nLast Bank Loaded=b.sbf\r\n";
  EXPECT_EQ(Contents(), after);
  EXPECT_EQ(ProfileGetString(ini_, "A", "Last Bank Loaded", "none"), "none");
  // Deleting what is not there leaves the file alone.
  EXPECT_TRUE(ProfileWriteString(ini_, "A", "Last Bank Loaded", nullptr));
  // A section that does not exist is treated like a missing key: the delete succeeds and adds no
  // header.
  EXPECT_TRUE(ProfileWriteString(ini_, "C", "x", nullptr));
  EXPECT_EQ(Contents(), after);
}

TEST_F(ProfileTest, WriteCreatesFileAndDirectory) {
  const std::string nested = dir_ + "/a/b/sorcom.ini";
  // Both directories are missing and have to be made first. A new file has no line endings to
  // follow and gets plain LF.
  ASSERT_TRUE(ProfileWriteString(nested, "Sorcom32", "Sorvello 1 Dirty", "0"));
  std::ifstream in(nested, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "[Sorcom32]\nSorvello 1 Dirty=0\n");
}

TEST_F(ProfileTest, ReplacementLeavesNoTemporaryAndKeepsPermissions) {
  Put("[A]\nx=1\n");
  // The mode is set explicitly so that the umask has no part in it. A file put in the place of the
  // old one would otherwise come with a mode of its own.
  ASSERT_EQ(::chmod(ini_.c_str(), 0640), 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ProfileWriteString(ini_, "A", "x", "2"));
  EXPECT_EQ(EntriesInDir(), 1u);
  struct stat st;
  ASSERT_EQ(::stat(ini_.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions to compare.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ProfileTest, WriteThroughSymlinkKeepsTheLink) {
  const std::string real = dir_ + "/real.ini";
  {
    std::ofstream out(real);
    out << "[A]\nx=1\n";
  }
  // Renaming a new file onto the link's own path would replace the link and leave real.ini
  // unchanged, so the write has to follow the link to its target.
  ASSERT_EQ(::symlink(real.c_str(), ini_.c_str()), 0);
  ASSERT_TRUE(ProfileWriteString(ini_, "A", "x", "5"));
  EXPECT_TRUE(std::filesystem::is_symlink(ini_));
  EXPECT_EQ(ProfileGetInt(real, "A", "x", 0), 5);
}

TEST_F(ProfileTest, FailedWritesChangeNothing) {
  Put("[A]\nx=1\n");
  // A line break in a value, key or section name would start a new line in the file. This value,
  // for example, would add a [B] header, so the write is refused.
  EXPECT_FALSE(ProfileWriteString(ini_, "A", "x", "1\n[B]"));
  EXPECT_FALSE(ProfileWriteString(ini_, "A", "x\ny", "1"));
  EXPECT_FALSE(ProfileWriteString(ini_, "A]\r\n[C", "x", "1"));
  EXPECT_EQ(Contents(), "[A]\nx=1\n");
  // A settings path whose directory is a plain file cannot be written.
  EXPECT_FALSE(ProfileWriteString(ini_ + "/sub.ini", "A", "x", "1"));
  // A settings path that cannot be read (here a directory) is not overwritten.
  const std::string as_dir = dir_ + "/dir.ini";
  ASSERT_TRUE(std::filesystem::create_directory(as_dir));
  EXPECT_FALSE(ProfileWriteString(as_dir, "A", "x", "1"));
  EXPECT_TRUE(std::filesystem::is_directory(as_dir));
  // A read of the same path reports no error and gives the default.
  EXPECT_EQ(ProfileGetInt(as_dir, "A", "x", 7), 7);
}

TEST_F(ProfileTest, AFileUnderAnotherSpellingIsWrittenWhereItWasRead) {
  const std::string upper = dir_ + "/SORCOM.INI";
  {
    std::ofstream out(upper, std::ios::binary);
    out << "[Sorcom]\nTheirs=1\n";
  }
  // The path asks for sorcom.ini while the directory holds SORCOM.INI. Writes must resolve the
  // name as reads do, or a second file would hide the settings in the first.
  ASSERT_TRUE(ProfileWriteString(ini_, "Sorcom", "Ours", "2"));
  EXPECT_FALSE(std::filesystem::exists(ini_)) << "a second file was made beside it";
  EXPECT_EQ(ProfileGetInt(upper, "Sorcom", "Ours", 0), 2);
  EXPECT_EQ(ProfileGetInt(ini_, "Sorcom", "Theirs", 0), 1);
  ASSERT_TRUE(ProfileWriteString(ini_, "Sorcom", "Theirs", nullptr));
  EXPECT_EQ(ProfileGetInt(upper, "Sorcom", "Theirs", 0), 0);
}

// A write reads the whole file, changes one line and puts the result back. Unless the lock covers
// all of that, two processes can start from the same text, and the later one drops the other's
// key.
TEST_F(ProfileTest, WritersInSeveralProcessesKeepEachOthersKeys) {
  constexpr int kWriters = 4;
  constexpr int kKeysEach = 60;
  Put("[Shared]\nfirst=1\n");
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must leave through _exit. Returning would run the rest of the test in the copy and
    // destroy the fixture, whose directory the parent still uses.
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kKeysEach; ++k) {
        // The writer and key numbers make 240 distinct names, so no process overwrites another's
        // key and a missing one is a lost update.
        const std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
        // Half of them under another spelling of the file, as the other program may use.
        const std::string path = k % 2 == 0 ? ini_ : dir_ + "/Sorcom.Ini";
        // The write comes before "&& ok", so it still runs after an earlier failure. Both
        // spellings have to lead to the same file and the same lock.
        ok = ProfileWriteString(path, "Shared", key, std::to_string(k).c_str()) && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    // All children have to finish before the keys are counted, or writes still to come would look
    // lost.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int lost = 0;
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeysEach; ++k) {
      const std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
      // The stored values start at 0, so the default of -1 cannot pass for one of them.
      if (ProfileGetInt(ini_, "Shared", key, -1) != k) ++lost;
    }
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(ProfileGetInt(ini_, "Shared", "first", 0), 1);
}

}  // namespace
}  // namespace sorcom
