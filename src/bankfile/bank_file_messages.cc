// ReportFileError and FileErrorMessage: see bank_file.h.

#include "bankfile/bank_file.h"
#include "frame/app.h"
#include "platform/platform.h"
#include "resources/strings.h"

namespace sorcom {
namespace {

// The text id a message box of this cause names as its help id.
unsigned FileErrorTextId(FileError cause) {
  switch (cause) {
    case FileError::kNone:
      return kTextFileCancelled;
    case FileError::kNotFound:
      return kTextFileNotFound;
    case FileError::kAccessDenied:
      return kTextFileReadOnly;
    case FileError::kDiskFull:
      return kTextFileDiskFull;
    default:
      return kTextFileUnexpectedError;
  }
}

}  // namespace

std::optional<std::string> FileErrorMessage(const std::string& fileName, FileError cause) {
  switch (cause) {
    case FileError::kNone:
      return LoadString(kTextFileCancelled);
    case FileError::kGeneric:
    case FileError::kTooManyOpen:
    case FileError::kBadSeek:
      return FormatText(LoadString(kTextFileUnexpectedError), fileName);
    case FileError::kNotFound:
      // Three lines: the first carries the file name, the other two are fixed texts.
      return FormatText(LoadString(kTextFileNotFound), fileName) + "\n" +
             LoadString(kTextFileCannotFind) + "\n" + LoadString(kTextFileVerifyPath);
    case FileError::kAccessDenied:
      return FormatText(LoadString(kTextFileReadOnly), fileName);
    case FileError::kDiskFull:
      return LoadString(kTextFileDiskFull);
    case FileError::kEndOfFile:
      // Leaves the switch for the nullopt below, which keeps ReportFileError silent.
      break;
  }
  return std::nullopt;
}

void ReportFileError(CSorcomApp& app, const std::string& fileName, FileError cause) {
  const auto text = FileErrorMessage(fileName, cause);
  // The id is that of the main text alone, so for kNotFound it names the first of the three lines.
  if (text) app.MessageBox(*text, kMbOk | kMbIconStop, FileErrorTextId(cause));
}

}  // namespace sorcom
