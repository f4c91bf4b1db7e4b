// Buffered reading of RIFF files: open a file, descend into chunks, find a RIFF form or a
// chunk by id, read from a chunk and ascend to the byte after it (past the pad byte of an
// odd-sized chunk). This is the reading half of the RIFF file service; it knows chunk
// headers, nothing of what the chunks hold.
//
// Declared sizes are never trusted for reading: a chunk whose size runs past its parent or
// past the end of the file is reported with its declared size, reads from it return only
// what the file really holds (a short read), and ascending past the end of the file ends
// the walk (the next descend finds nothing). A descend never leaves its parent: a chunk
// header that does not lie wholly inside the parent's declared extent is not found.
//
// The file is opened through a FileSystem (platform/files/file_system.h), so a fault hook
// installed on it reaches these reads too; a read that fails counts as a short read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/byte_file.h"
#include "platform/files/file_system.h"

namespace sorcom {

// A four-character code as the file stores it: the first character in the low byte.
constexpr uint32_t FourCC(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}

inline constexpr uint32_t kRiffChunkId = FourCC("RIFF");
inline constexpr uint32_t kListChunkId = FourCC("LIST");

// One chunk as found by a descend.
struct RiffChunk {
  uint32_t id = 0;           // chunk id
  uint32_t size = 0;         // declared size of the data; RIFF and LIST count their form type
  uint32_t form_type = 0;    // RIFF and LIST chunks only, else 0
  uint64_t data_offset = 0;  // file offset of the data, just after id and size

  // The declared end of the data (the pad byte of an odd size not included).
  uint64_t End() const { return data_offset + size; }
};

class RiffReader {
 public:
  static constexpr size_t kBufferSize = 131072;

  RiffReader() = default;
  ~RiffReader();
  RiffReader(const RiffReader&) = delete;
  RiffReader& operator=(const RiffReader&) = delete;

  // Opens a regular file through `files` for buffered reading at offset 0. False when it
  // cannot be opened (missing, unreadable, a directory, a FIFO or device: never waited
  // on). A name not found as spelled is also found without regard to case. An open reader
  // is closed first.
  bool Open(const std::string& path, FileSystem& files = DefaultFileSystem());
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  uint64_t FileSize() const { return file_size_; }
  // True once a read of the file failed (an I/O error, not its end) since Open.
  bool read_failed() const { return read_failed_; }
  uint64_t Position() const { return position_; }

  // Reads the chunk header at the current position and leaves the position at the start of
  // the chunk's data (after the form type of a RIFF or LIST chunk). `parent` null means the
  // top level of the file. False, with the position unchanged, when no whole header lies at
  // the current position inside the parent and the file.
  bool Descend(const RiffChunk* parent, RiffChunk* chunk);

  // From the current position at the top level, finds the next RIFF chunk of the given form
  // type, skipping other chunks, and descends into it. On failure the position is left
  // where the search ended.
  bool FindForm(uint32_t form_type, RiffChunk* chunk);

  // From the current position inside `parent`, finds the next chunk with the given id,
  // skipping other chunks, and descends into it. On failure the position is left where the
  // search ended.
  bool FindChunk(const RiffChunk& parent, uint32_t id, RiffChunk* chunk);

  // Reads up to `n` bytes of the chunk's data from the current position. Returns the bytes
  // read: fewer than `n` when the chunk's declared end or the end of the file comes first.
  size_t Read(const RiffChunk& chunk, uint8_t* out, size_t n);

  // Bytes a Read from the current position can deliver: up to the chunk's declared end or
  // the end of the file, whichever comes first.
  uint64_t Available(const RiffChunk& chunk) const;

  // Moves to the byte after the chunk, past its pad byte when the size is odd. False when
  // that position lies beyond the end of the file: nothing follows, and the next descend
  // fails.
  bool Ascend(const RiffChunk& chunk);

 private:
  // Reads n bytes at `offset` through the buffer (large reads go straight to `out`) and
  // leaves the walk's position after them; answers the bytes read.
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t n);
  // Reads from the file at `offset`; false on a failed seek or read (*got holds what came).
  bool ReadFile(uint64_t offset, uint8_t* out, size_t n, size_t* got);

  std::unique_ptr<ByteFile> file_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffer_length_ = 0;   // valid bytes in buffer_
  uint64_t buffer_start_ = 0;  // file offset of buffer_[0]
  uint64_t file_size_ = 0;
  uint64_t position_ = 0;       // logical position of the walk
  uint64_t file_position_ = 0;  // where the descriptor stands; a seek is made only when they differ
  bool read_failed_ = false;
};

}  // namespace sorcom
