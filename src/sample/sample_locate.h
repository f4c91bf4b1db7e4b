// Finding a sample's WAV file that is not where its bank says: as named, then by its base
// name in each directory of a search list, then by asking the user for a substitute.
//
// A search list holds directory parts of paths (everything up to and including the last
// '\' or '/'), each ending in a separator; no two entries are the same directory when
// case and the kind of separator are ignored. Whoever creates a list owns it for one
// operation (a bank send, a program transfer).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorcom {

class CSorcomApp;

class SearchDirectories {
 public:
  const std::vector<std::string>& entries() const { return entries_; }
  // The directory part of `path`, appended unless it is empty or already listed.
  void Add(std::string_view path);

 private:
  std::vector<std::string> entries_;
};

// The directory part of a path, up to and including its last '\' or '/'; empty without one.
std::string DirectoryPart(std::string_view path);

void AddSearchDirectory(std::string_view path, SearchDirectories& list);

// True, with the path of an existing file in `path`: `file_name` itself when it exists
// (found without regard to case), else a listed directory + its base name, else a file
// the user chose after the missing-file message (its directory then joins the list).
// False, `path` empty, when the user cancels the message or the dialog.
bool LocateSampleFile(CSorcomApp& app, std::string& path, SearchDirectories& list,
                      std::string_view file_name);

}  // namespace sorcom
