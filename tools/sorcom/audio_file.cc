// Recognising the WAV files the library takes, and converting the others with libsndfile.
#include "audio_file.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "command.h"
#include "failure.h"
#include "platform/files/file_system.h"
#include "platform/files/paths.h"

namespace sorcom_tool {
namespace {

using Bytes = std::vector<uint8_t>;

// What the first bytes of a file say about it as a RIFF WAVE file.
struct WaveFacts {
  bool wave = false;         // RIFF WAVE with a fmt chunk
  unsigned format_tag = 0;
  unsigned bits = 0;
  // Bytes per frame. UsableAudioFile divides by it, and tests it for zero first.
  unsigned block_align = 0;
  uint64_t data_claimed = 0;  // the data chunk's own length
  uint64_t data_present = 0;  // the bytes of it the file holds
  bool has_data = false;
};

// Walks the chunk list from byte 12, just after the RIFF header, and notes the fmt and data chunks
// wherever they lie. A file that cannot be opened or is not RIFF WAVE returns the defaults, with
// wave false, which sends it to Convert.
WaveFacts ReadWaveFacts(const std::string& path) {
  WaveFacts facts;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return facts;
  uint8_t head[12];
  if (std::fread(head, 1, 12, f) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
    std::fclose(f);
    return facts;
  }
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  uint64_t at = 12;
  bool fmt = false;
  for (;;) {
    uint8_t chunk[8];
    // A chunk header that cannot be read in full ends the walk, and the facts found so far are
    // kept.
    if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || std::fread(chunk, 1, 8, f) != 8) break;
    const uint64_t length = Le32(chunk + 4);
    const uint64_t body = at + 8;
    // The fields read here fill 16 bytes, so a shorter fmt chunk is passed over and wave stays
    // false.
    if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
      uint8_t b[16];
      if (std::fread(b, 1, 16, f) != 16) break;
      facts.format_tag = Le16(b);
      facts.block_align = Le16(b + 12);
      facts.bits = Le16(b + 14);
      fmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      facts.has_data = true;
      facts.data_claimed = length;
      // Limits the claimed length to what follows the chunk header. With a body at 44, a claim of
      // 2000 and a file of 1000 bytes, 956 are present.
      facts.data_present = size > body ? std::min<uint64_t>(length, size - body) : 0;
    }
    // RIFF pads a chunk of odd length with one byte: a body at 20 of length 17 puts the next chunk
    // at 38.
    at = body + length + (length & 1);
    if (at >= size) break;
  }
  std::fclose(f);
  facts.wave = fmt;
  return facts;
}

// libsndfile's virtual I/O over a growing buffer.
struct Memory {
  Bytes bytes;
  sf_count_t at = 0;
};

sf_count_t MemLength(void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size()); }
// A position past the end is accepted, and a later MemWrite there fills the gap with zeros. A
// position before the start returns -1 and leaves the old one in place.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<Memory*>(user);
  const sf_count_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? static_cast<sf_count_t>(m->bytes.size()) : 0;
  if (base + offset < 0) return -1;
  m->at = base + offset;
  return m->at;
}
sf_count_t MemRead(void* out, sf_count_t n, void* user) {
  auto* m = static_cast<Memory*>(user);
  const auto size = static_cast<sf_count_t>(m->bytes.size());
  // At or past the end this gives 0, which libsndfile takes as end of file.
  const sf_count_t got = m->at >= size ? 0 : std::min(n, size - m->at);
  if (got > 0) std::memcpy(out, m->bytes.data() + m->at, static_cast<size_t>(got));
  m->at += got;
  return got;
}
sf_count_t MemWrite(const void* in, sf_count_t n, void* user) {
  auto* m = static_cast<Memory*>(user);
  const auto end = static_cast<size_t>(m->at + n);
  // Grows the buffer but never shrinks it, as libsndfile seeks back to rewrite the WAV header over
  // bytes already written.
  if (m->bytes.size() < end) m->bytes.resize(end);
  std::memcpy(m->bytes.data() + m->at, in, static_cast<size_t>(n));
  m->at += n;
  return n;
}
sf_count_t MemTell(void* user) { return static_cast<Memory*>(user)->at; }

// 64-bit FNV-1a of the converted bytes: the converted file's name.
std::string ContentName(const Bytes& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  char name[32];
  // Sixteen hex digits and ".wav" make 20 characters, which fit the buffer.
  std::snprintf(name, sizeof name, "%016llx.wav", static_cast<unsigned long long>(h));
  return name;
}

std::string Truncated(uint64_t present, uint64_t claimed) {
  return "truncated: " + std::to_string(present) + " of " + std::to_string(claimed) + " frames";
}

// Copies the source frame by frame into a WAV held in memory, so nothing reaches the disk until
// the whole source has been read and its length checked.
Bytes Convert(const std::string& path) {
  SF_INFO in{};
  // libsndfile wants the format field zero when it opens a file for reading, hence the empty
  // initialiser.
  SNDFILE* source = sf_open(path.c_str(), SFM_READ, &in);
  if (source == nullptr) throw Failure(path + ": not an audio file");
  const int sub = in.format & SF_FORMAT_SUBMASK;
  const bool eight = sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8;
  SF_INFO out{};
  out.samplerate = in.samplerate;
  out.channels = in.channels;
  // 8-bit WAV samples are unsigned, so a signed 8-bit source is also written as PCM_U8.
  out.format = SF_FORMAT_WAV | (eight ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  Memory memory;
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SNDFILE* target = sf_open_virtual(&io, SFM_WRITE, &out, &memory);
  if (target == nullptr) {
    // The handles have no owner that closes them, so the source is closed by hand before the
    // throw.
    sf_close(source);
    throw Failure(path + ": cannot be converted: " + sf_strerror(nullptr));
  }
  sf_command(target, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  SF_INSTRUMENT instrument{};
  // Carries the loops over, ahead of the first frame written. A source without an instrument chunk
  // goes on without one.
  if (sf_command(source, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
    sf_command(target, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
  }
  // Room for 4096 frames: a stereo file gets 8192 shorts, and per_block comes back to 4096, since
  // the calls below count frames and not samples.
  std::vector<short> block(4096 * static_cast<size_t>(in.channels > 0 ? in.channels : 1));
  const sf_count_t per_block = static_cast<sf_count_t>(block.size()) / (in.channels > 0 ? in.channels : 1);
  sf_count_t frames = 0;
  for (;;) {
    const sf_count_t got = sf_readf_short(source, block.data(), per_block);
    if (got <= 0) break;
    sf_writef_short(target, block.data(), got);
    frames += got;
  }
  sf_close(source);
  // Closing completes the header in memory.bytes, so it must come before the buffer is returned.
  sf_close(target);
  // A source that declares 1000 frames and yields 900 fails as "900 of 1000 frames". One that
  // yields no frames fails whatever it declares.
  if (frames == 0 || (in.frames > 0 && frames < in.frames)) {
    throw Failure(path + ": " + Truncated(static_cast<uint64_t>(frames), static_cast<uint64_t>(in.frames)));
  }
  return memory.bytes;
}

void Store(const std::string& target, const Bytes& bytes) {
  std::error_code ec;
  // The outcome of making the directory is not tested here. The three file steps below decide
  // whether the store succeeded.
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
  sorcom::FileError error = sorcom::FileError::kNone;
  std::unique_ptr<sorcom::ReplacingFile> file =
      sorcom::ReplacingFile::Begin(sorcom::DefaultFileSystem(), target, &error);
  if (file == nullptr || !file->file().Write(bytes.data(), bytes.size(), &error) || !file->Commit(&error)) {
    throw Failure(target + ": the converted audio file could not be written");
  }
}

}  // namespace

std::string UsableAudioFile(const std::string& path, const std::string& state_directory) {
  RequireReadableFile(path);
  const WaveFacts facts = ReadWaveFacts(path);
  // Comes before the format test, so a short WAV is refused whether or not it needs converting.
  // With 4-byte frames, 400 of 1000 bytes reads "100 of 250 frames".
  if (facts.wave && facts.has_data && facts.block_align > 0 && facts.data_present < facts.data_claimed) {
    throw Failure(path + ": " + Truncated(facts.data_present / facts.block_align, facts.data_claimed / facts.block_align));
  }
  // Format tag 1 is plain PCM. 24-bit, float and WAVE_FORMAT_EXTENSIBLE files fail this test and
  // go on to Convert.
  if (facts.wave && facts.format_tag == 1 && (facts.bits == 8 || facts.bits == 16)) {
    // The sample record keeps the name: absolute, so a later bank send from another
    // directory finds the file.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
  }
  const Bytes converted = Convert(path);
  const std::string target = sorcom::JoinPath(sorcom::JoinPath(state_directory, "audio"), ContentName(converted));
  std::error_code ec;
  // The name comes from the contents, so a file already there is reused without being written
  // again.
  if (!std::filesystem::exists(target, ec)) Store(target, converted);
  return target;
}

}  // namespace sorcom_tool
