// Recognising the WAV files the library takes, and converting the others with libsndfile.
#include "audio_file.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bytes.h"
#include "failure.h"
#include "files.h"
#include "platform/files/file_system.h"
#include "platform/files/paths.h"
#include "platform/files/replace_file.h"
#include "readable_name.h"

namespace sorcom_tool::core {
namespace {

std::string TooManyChannels(unsigned channels) {
  return std::to_string(channels) + " channels: only mono and stereo files load";
}

}  // namespace

WaveFacts ReadWaveFacts(const std::string& path) {
  WaveFacts facts;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return facts;
  uint8_t head[12];
  if (std::fread(head, 1, 12, f) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    std::fclose(f);
    return facts;
  }
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  uint64_t at = 12;
  bool fmt = false;
  for (;;) {
    uint8_t chunk[8];
    if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || std::fread(chunk, 1, 8, f) != 8)
      break;
    const uint64_t length = Le32(chunk + 4);
    const uint64_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
      uint8_t b[16];
      if (std::fread(b, 1, 16, f) != 16) break;
      facts.format_tag = Le16(b);
      facts.channels = Le16(b + 2);
      facts.block_align = Le16(b + 12);
      facts.bits = Le16(b + 14);
      fmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      facts.has_data = true;
      facts.data_claimed = length;
      facts.data_present = size > body ? std::min<uint64_t>(length, size - body) : 0;
    }
    at = body + length + (length & 1);
    if (at >= size) break;
  }
  std::fclose(f);
  facts.wave = fmt;
  return facts;
}

namespace {

// libsndfile's virtual I/O over the file being written, so the converted samples go to
// disk block by block and are never held whole.
struct Output {
  sorcom::ByteFile& file;
  bool failed = false;
};

sf_count_t OutLength(void* user) { return static_cast<Output*>(user)->file.Size(); }
sf_count_t OutSeek(sf_count_t offset, int whence, void* user) {
  auto* o = static_cast<Output*>(user);
  const sf_count_t base = whence == SEEK_CUR   ? o->file.Tell()
                          : whence == SEEK_END ? o->file.Size()
                                               : 0;
  sorcom::FileError error = sorcom::FileError::kNone;
  if (base + offset < 0 || !o->file.Seek(base + offset, &error)) return -1;
  return o->file.Tell();
}
sf_count_t OutRead(void* into, sf_count_t n, void* user) {
  size_t got = 0;
  sorcom::FileError error = sorcom::FileError::kNone;
  if (n <= 0 || !static_cast<Output*>(user)->file.Read(into, static_cast<size_t>(n), &got, &error))
    return 0;
  return static_cast<sf_count_t>(got);
}
sf_count_t OutWrite(const void* from, sf_count_t n, void* user) {
  auto* o = static_cast<Output*>(user);
  sorcom::FileError error = sorcom::FileError::kNone;
  if (n <= 0) return 0;
  if (!o->file.Write(from, static_cast<size_t>(n), &error)) {
    o->failed = true;
    return 0;
  }
  return n;
}
sf_count_t OutTell(void* user) { return static_cast<Output*>(user)->file.Tell(); }

// The folder of a file in the store: a 64-bit FNV-1a of the source file's bytes, read in
// blocks, so the same source always lands in the same place and a second load converts
// nothing.
std::string ContentFolder(const std::string& path) {
  uint64_t h = 0xcbf29ce484222325ull;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw Failure(path + ": cannot be read");
  std::vector<uint8_t> block(64 * 1024);
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), f);
    for (size_t i = 0; i < got; ++i) {
      h ^= block[i];
      h *= 0x100000001b3ull;
    }
    if (got < block.size()) break;
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw Failure(path + ": cannot be read");
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
  return name;
}

std::string Truncated(uint64_t present, uint64_t claimed) {
  return "truncated: " + std::to_string(present) + " of " + std::to_string(claimed) + " frames";
}

// Where the store keeps `path`'s sound: audio/<content folder>/<its readable name>, with
// `extension` in place of its own when given.
std::string StorePath(const std::string& path, const std::string& state_directory,
                      const std::string& extension) {
  const std::string folder =
      sorcom::JoinPath(sorcom::JoinPath(state_directory, "audio"), ContentFolder(path));
  return sorcom::JoinPath(folder, ReadableName(path, extension));
}

bool Taken(const WaveFacts& facts) {
  return facts.wave && facts.format_tag == 1 && (facts.bits == 8 || facts.bits == 16);
}

void CheckWhole(const std::string& path, const WaveFacts& facts) {
  if (facts.wave && facts.has_data && facts.block_align > 0 &&
      facts.data_present < facts.data_claimed) {
    throw Failure(
        path + ": " +
        Truncated(facts.data_present / facts.block_align, facts.data_claimed / facts.block_align));
  }
  if (facts.wave && (!facts.has_data || facts.data_claimed == 0)) {
    throw Failure(path + ": no sample data");
  }
  if (facts.wave && facts.channels > 2)
    throw Failure(path + ": " + TooManyChannels(facts.channels));
}

// Converts `path` into a 16-bit (or 8-bit) PCM WAV file at `target`, replaced as every
// file is; the old file (if any) stays when the conversion fails.
void Convert(const std::string& path, const std::string& target) {
  SF_INFO in{};
  SNDFILE* source = sf_open(path.c_str(), SFM_READ, &in);
  if (source == nullptr) throw Failure(path + ": not an audio file");
  if (in.channels > 2) {
    sf_close(source);
    throw Failure(path + ": " + TooManyChannels(static_cast<unsigned>(in.channels)));
  }
  const int sub = in.format & SF_FORMAT_SUBMASK;
  const bool eight = sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8;
  SF_INFO out{};
  out.samplerate = in.samplerate;
  out.channels = in.channels;
  out.format = SF_FORMAT_WAV | (eight ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
  sorcom::FileError error = sorcom::FileError::kNone;
  std::unique_ptr<sorcom::ReplacingFile> file =
      sorcom::ReplacingFile::Begin(sorcom::DefaultFileSystem(), target, &error);
  if (file == nullptr) {
    sf_close(source);
    throw Failure(target + ": the converted audio file could not be written");
  }
  Output output{file->file()};
  SF_VIRTUAL_IO io{OutLength, OutSeek, OutRead, OutWrite, OutTell};
  SNDFILE* converted = sf_open_virtual(&io, SFM_WRITE, &out, &output);
  if (converted == nullptr) {
    sf_close(source);
    throw Failure(path + ": cannot be converted: " + sf_strerror(nullptr));
  }
  sf_command(converted, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  SF_INSTRUMENT instrument{};
  if (sf_command(source, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
    sf_command(converted, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
  }
  std::vector<short> block(4096 * static_cast<size_t>(in.channels > 0 ? in.channels : 1));
  const sf_count_t per_block =
      static_cast<sf_count_t>(block.size()) / (in.channels > 0 ? in.channels : 1);
  sf_count_t frames = 0;
  for (;;) {
    const sf_count_t got = sf_readf_short(source, block.data(), per_block);
    if (got <= 0) break;
    sf_writef_short(converted, block.data(), got);
    frames += got;
  }
  sf_close(source);
  sf_close(converted);
  if (frames == 0 || (in.frames > 0 && frames < in.frames)) {
    throw Failure(path + ": " +
                  Truncated(static_cast<uint64_t>(frames), static_cast<uint64_t>(in.frames)));
  }
  if (output.failed || !file->Commit(&error)) {
    throw Failure(target + ": the converted audio file could not be written");
  }
}

}  // namespace

std::string UsableAudioFile(const std::string& path, const std::string& state_directory) {
  RequireReadableFile(path);
  const WaveFacts facts = ReadWaveFacts(path);
  CheckWhole(path, facts);
  if (Taken(facts)) {
    // The sample record keeps the name: absolute, so a later bank send from another
    // directory finds the file.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
  }
  const std::string target = StorePath(path, state_directory, ".wav");
  std::error_code ec;
  if (!std::filesystem::exists(target, ec)) Convert(path, target);
  return target;
}

std::string StoredAudioFile(const std::string& path, const std::string& state_directory) {
  RequireReadableFile(path);
  const WaveFacts facts = ReadWaveFacts(path);
  CheckWhole(path, facts);
  if (!Taken(facts)) {
    const std::string target = StorePath(path, state_directory, ".wav");
    std::error_code ec;
    if (!std::filesystem::exists(target, ec)) Convert(path, target);
    return target;
  }
  const std::string target = StorePath(path, state_directory, "");
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && std::filesystem::file_size(target, ec) == size && !ec) return target;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
  sorcom::FileError error = sorcom::FileError::kNone;
  if (!sorcom::DefaultFileSystem().Rename(path, target, &error)) {
    throw Failure(target + ": the audio file could not be kept: " + sorcom::FileErrorText(error));
  }
  return target;
}

}  // namespace sorcom_tool::core
