// The byte-file layer: reads, writes, seeks, and the cause reported for each failure.
#include "platform/files/byte_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace sorcom {
namespace {

// Works on real files and checks the result of each kind of call together with the FileError it
// reports. Create makes or empties a file that can be written and read back, while Open gives one
// for reading only; both answer null on failure. Read, Write and Seek share one position in the
// file. The tests at the end cover how errno values become causes and how causes become text.
class ByteFileTest : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  // Declared after temp_ because members are initialised in that order and this one reads from it.
  const std::string dir_ = temp_.path();
};

TEST_F(ByteFileTest, WriteSeekAndReadBack) {
  // Starts as a failure, so the kNone below shows that success resets it.
  FileError error = FileError::kGeneric;
  auto file = ByteFile::Create(dir_ + "/bank.sbf", &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(error, FileError::kNone);
  const char data[] = "0123456789";
  ASSERT_TRUE(file->Write(data, 10, &error));
  EXPECT_EQ(file->Tell(), 10);
  EXPECT_EQ(file->Size(), 10);
  EXPECT_TRUE(file->Flush(&error));

  ASSERT_TRUE(file->Seek(4, &error));
  char buffer[16] = {};
  size_t got = 0;
  // With a count pointer, fewer bytes than asked for is still a success: from position 4 of 10
  // there are 6 left, though 16 were asked for. The next read, at the end, also succeeds and
  // counts 0.
  ASSERT_TRUE(file->Read(buffer, sizeof buffer, &got, &error));  // short read at the end
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(std::string(buffer, got), "456789");
  ASSERT_TRUE(file->Read(buffer, 4, &got, &error));
  EXPECT_EQ(got, 0u);

  ASSERT_TRUE(file->Seek(8, &error));
  // Without a count pointer the caller could not learn of a short read, so it counts as a failure.
  EXPECT_FALSE(file->Read(buffer, 4, nullptr, &error));  // all demanded, two there
  EXPECT_EQ(error, FileError::kEndOfFile);
  EXPECT_FALSE(file->Seek(-1, &error));
  EXPECT_EQ(error, FileError::kBadSeek);
  EXPECT_TRUE(file->Close(&error));
  // A closed file refuses further writes instead of reopening.
  EXPECT_FALSE(file->Write(data, 1, &error));

  auto reader = ByteFile::Open(dir_ + "/bank.sbf", &error);
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->Read(buffer, 10, nullptr, &error));
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_FALSE(reader->Write(data, 1, &error));  // opened for reading only
  EXPECT_EQ(error, FileError::kGeneric);

  // Create truncates.
  ASSERT_NE(ByteFile::Create(dir_ + "/bank.sbf", &error), nullptr);
  // The file Create returned was a temporary, closed at the end of that statement, so the size is
  // read with no writer left open.
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/bank.sbf"), 0u);
}

TEST_F(ByteFileTest, OpenAndCreateReportTheCause) {
  FileError error = FileError::kNone;
  EXPECT_EQ(ByteFile::Open(dir_ + "/missing.sbf", &error), nullptr);
  EXPECT_EQ(error, FileError::kNotFound);
  EXPECT_EQ(ByteFile::Open(dir_ + "/no/such/dir.sbf", &error), nullptr);
  EXPECT_EQ(error, FileError::kNotFound);
  EXPECT_EQ(ByteFile::Create(dir_ + "/no/such/dir.sbf", &error), nullptr);
  EXPECT_EQ(error, FileError::kNotFound);
  // POSIX lets a directory be opened for reading, so Open has to check what it got; for Create the
  // system itself refuses.
  EXPECT_EQ(ByteFile::Open(dir_, &error), nullptr);
  EXPECT_EQ(error, FileError::kAccessDenied);
  EXPECT_EQ(ByteFile::Create(dir_, &error), nullptr);
  EXPECT_EQ(error, FileError::kAccessDenied);
}

TEST_F(ByteFileTest, OpenFindsAStoredNameWithoutRegardToCaseAndRefusesAFifo) {
  std::filesystem::create_directory(dir_ + "/Banks");
  FileError error = FileError::kGeneric;
  auto file = ByteFile::Create(dir_ + "/Banks/Piano.SBF", &error);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->Write("x", 1, &error));
  // Destroys the writer first, so that Open meets a finished file.
  file.reset();
  // The directory and the file both differ in case from what is stored, and the separator is a
  // backslash, so each part of the path has to be matched.
  auto found = ByteFile::Open(dir_ + "/banks\\piano.sbf", &error);
  ASSERT_NE(found, nullptr) << FileErrorText(error);
  EXPECT_EQ(found->Size(), 1);
  // A FIFO without a writer would block an ordinary open for ever.
  ASSERT_EQ(::mkfifo((dir_ + "/pipe.sbf").c_str(), 0600), 0);
  EXPECT_EQ(ByteFile::Open(dir_ + "/pipe.sbf", &error), nullptr);
  EXPECT_EQ(error, FileError::kAccessDenied);
}

TEST_F(ByteFileTest, ReadOnlyDirectoryDeniesCreate) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const std::string locked = dir_ + "/locked";
  // With 0500 the owner may list and enter the directory but not add to it.
  ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
  FileError error = FileError::kNone;
  EXPECT_EQ(ByteFile::Create(locked + "/bank.sbf", &error), nullptr);
  EXPECT_EQ(error, FileError::kAccessDenied);
}

TEST_F(ByteFileTest, FullDiskIsReported) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  FileError error = FileError::kNone;
  auto file = ByteFile::Create("/dev/full", &error);
  ASSERT_NE(file, nullptr);
  const char data[64] = {};
  // /dev/full opens normally and fails each write for lack of space. The error must come from
  // Write itself, so data may not wait in a buffer until Flush or Close.
  EXPECT_FALSE(file->Write(data, sizeof data, &error));
  EXPECT_EQ(error, FileError::kDiskFull);
  EXPECT_STREQ(FileErrorText(error), "The disk is full.");
}

TEST_F(ByteFileTest, MovedFromFileIsEmpty) {
  FileError error = FileError::kNone;
  auto file = ByteFile::Create(dir_ + "/a.bin", &error);
  ASSERT_NE(file, nullptr);
  // Only the object's contents move. The pointer still holds a ByteFile, now without a file, so
  // calling it is allowed: writes fail and Tell answers -1.
  ByteFile moved(std::move(*file));
  EXPECT_FALSE(file->Write("x", 1, &error));
  EXPECT_EQ(file->Tell(), -1);
  EXPECT_TRUE(moved.Write("xy", 2, &error));
  EXPECT_EQ(moved.Size(), 2);
}

TEST(FileErrorTest, ErrnoMapsToCause) {
  struct Case {
    int error_number;
    FileError cause;
  };
  const Case cases[] = {
      {0, FileError::kNone},
      {ENOENT, FileError::kNotFound},
      {ENOTDIR, FileError::kNotFound},
      {EACCES, FileError::kAccessDenied},
      {EPERM, FileError::kAccessDenied},
      {EROFS, FileError::kAccessDenied},
      {EISDIR, FileError::kAccessDenied},
      {ENOSPC, FileError::kDiskFull},
      {EDQUOT, FileError::kDiskFull},
      {EMFILE, FileError::kTooManyOpen},
      {ENFILE, FileError::kTooManyOpen},
      {ESPIPE, FileError::kBadSeek},
      {EIO, FileError::kGeneric},
      {EBADF, FileError::kGeneric},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileErrorFromErrno(c.error_number), c.cause) << c.error_number;
}

TEST(FileErrorTest, EveryCauseHasItsOwnText) {
  std::set<std::string> texts;
  for (FileError e :
       {FileError::kNone, FileError::kNotFound, FileError::kAccessDenied, FileError::kDiskFull,
        FileError::kTooManyOpen, FileError::kBadSeek, FileError::kEndOfFile, FileError::kGeneric}) {
    const std::string text = FileErrorText(e);
    EXPECT_FALSE(text.empty());
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 8u);
}

}  // namespace
}  // namespace sorcom
