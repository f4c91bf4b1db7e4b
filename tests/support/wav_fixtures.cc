// WAV fixture makers: hand-made RIFF bytes, and files written by sox and libsndfile.
#include "support/wav_fixtures.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#if defined(SORCOM_HAVE_SNDFILE)
#include <sndfile.h>
#endif

// Makes WAV test data in two ways. The first builds bytes in memory: RiffBuilder collects chunks
// in order, FmtBytes, SmplBytes and FactBytes fill them, and Build puts the RIFF header in front
// once the total is known; sizes can also be declared at odds with the data to give malformed
// files. The second has sox or libsndfile write a file, so the bytes come from an independent
// writer, and returns its path. Samples handed to the second are signed little-endian at either
// width, and failures there are thrown as exceptions.
extern char** environ;

namespace sorcom::wavtest {

namespace {

void PutU16(Bytes& out, uint16_t v) {
  // Shifting writes the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutId(Bytes& out, std::string_view id) {
  if (id.size() != 4) throw std::invalid_argument("a chunk id has four characters");
  out.insert(out.end(), id.begin(), id.end());
}

// Runs a program found on PATH with the given arguments and waits for it to exit.
void Run(const std::vector<std::string>& args, const std::string& what) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    throw std::runtime_error(args[0] + " could not be started (" + std::strerror(spawned) +
                             "): install " + args[0] + " to make " + what);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed for " + args[0]);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    throw std::runtime_error(args[0] + " was not found on PATH: install " + args[0] + " to make " +
                             what);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& arg : args) command += arg + " ";
    throw std::runtime_error("making " + what + " failed: " + command);
  }
}

void CheckPcm(int bits, int channels) {
  if ((bits != 8 && bits != 16) || channels < 1) {
    throw std::invalid_argument("fixtures make 8- or 16-bit PCM with at least one channel");
  }
}

}  // namespace

RiffBuilder::RiffBuilder(std::string_view form_type) : form_type_(form_type) {}

RiffBuilder& RiffBuilder::Chunk(std::string_view id, const Bytes& data) {
  PutId(body_, id);
  PutU32(body_, static_cast<uint32_t>(data.size()));
  body_.insert(body_.end(), data.begin(), data.end());
  // The pad byte keeps the next chunk on an even offset and is not counted in the chunk's own
  // size, though it is in the RIFF size: 3 data bytes make 12 body bytes and a RIFF size of 16.
  if (data.size() % 2 != 0) body_.push_back(0);
  return *this;
}

RiffBuilder& RiffBuilder::ChunkWithSize(std::string_view id, uint32_t declared_size,
                                        const Bytes& data) {
  // No pad byte is added here and the size is written as given, so the caller decides where the
  // next chunk starts.
  PutId(body_, id);
  PutU32(body_, declared_size);
  body_.insert(body_.end(), data.begin(), data.end());
  return *this;
}

RiffBuilder& RiffBuilder::Raw(const Bytes& bytes) {
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  return *this;
}

RiffBuilder& RiffBuilder::RiffSize(uint32_t declared_size) {
  riff_size_ = declared_size;
  return *this;
}

Bytes RiffBuilder::Build() const {
  Bytes out;
  PutId(out, "RIFF");
  // The RIFF size counts the form type and the body but not the eight bytes of "RIFF" and the size
  // itself.
  PutU32(out, riff_size_.value_or(static_cast<uint32_t>(4 + body_.size())));
  PutId(out, form_type_);
  out.insert(out.end(), body_.begin(), body_.end());
  return out;
}

Bytes FmtBytes(const WaveFormat& format) {
  const uint16_t block_align =
      format.block_align.value_or(static_cast<uint16_t>(format.channels * ((format.bits + 7) / 8)));
  Bytes out;
  PutU16(out, format.tag);
  PutU16(out, format.channels);
  PutU32(out, format.rate);
  PutU32(out, format.avg_bytes.value_or(format.rate * block_align));
  PutU16(out, block_align);
  PutU16(out, format.bits);
  out.resize(format.size, 0);
  return out;
}

Bytes SmplBytes(uint32_t loop_count, uint32_t start, uint32_t end) {
  Bytes out;
  PutU32(out, 0);           // manufacturer
  PutU32(out, 0);           // product
  PutU32(out, 22675);       // sample period, ns
  PutU32(out, 60);          // MIDI unity note
  PutU32(out, 0);           // pitch fraction
  PutU32(out, 0);           // SMPTE format
  PutU32(out, 0);           // SMPTE offset
  PutU32(out, loop_count);  // cSampleLoops
  PutU32(out, 0);           // sampler data
  // One loop record follows for any count above zero, so the chunk is 36 bytes without loops and
  // 60 with, and a count of 2 still brings one record.
  if (loop_count > 0) {
    PutU32(out, 0);      // cue point id
    PutU32(out, 0);      // forward loop
    PutU32(out, start);  // dwStart
    PutU32(out, end);    // dwEnd
    PutU32(out, 0);      // fraction
    PutU32(out, 0);      // play count: endless
  }
  return out;
}

Bytes FactBytes(uint32_t frames) {
  Bytes out;
  PutU32(out, frames);
  return out;
}

Bytes PcmWavBytes(const WaveFormat& format, const Bytes& data) {
  return RiffBuilder().Chunk("fmt ", FmtBytes(format)).Chunk("data", data).Build();
}

Bytes PatternBytes(size_t count, uint32_t seed) {
  Bytes out(count);
  // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same bytes on every
  // platform; seed 0 starts with the byte 5.
  uint32_t state = seed * 2654435761u + 12345u;
  for (uint8_t& b : out) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return out;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string MakeSoxWav(const std::string& dir, const std::string& name, int bits, int channels,
                       int rate, int frames) {
  CheckPcm(bits, channels);
  const std::string path = dir + "/" + name;
  // The rate and channels go on the null input too, so that sox converts nothing.
  Run({"sox",
       "-V1",
       "-D",
       "-r",
       std::to_string(rate),
       "-c",
       std::to_string(channels),
       "-n",
       "-r",
       std::to_string(rate),
       "-b",
       std::to_string(bits),
       "-c",
       std::to_string(channels),
       "-e",
       bits == 8 ? "unsigned-integer" : "signed-integer",
       path,
       "synth",
       std::to_string(frames) + "s",
       "sine",
       "440"},
      "the WAV fixture " + name);
  return path;
}

std::string MakeSoxWavFromSamples(const std::string& dir, const std::string& name, int bits,
                                  int channels, int rate, const Bytes& samples) {
  CheckPcm(bits, channels);
  const std::string raw = dir + "/" + name + ".raw";
  const std::string path = dir + "/" + name;
  WriteBytes(raw, samples);
  Run({"sox",
       "-V1",
       "-D",
       "-t",
       "raw",
       "-r",
       std::to_string(rate),
       "-e",
       "signed-integer",
       "-b",
       std::to_string(bits),
       "-c",
       std::to_string(channels),
       "-L",
       raw,
       "-t",
       "wav",
       "-e",
       bits == 8 ? "unsigned-integer" : "signed-integer",
       "-b",
       std::to_string(bits),
       path},
      "the WAV fixture " + name);
  std::filesystem::remove(raw);
  return path;
}

std::string MakeSndfileWavWithLoop(const std::string& dir, const std::string& name, int bits,
                                   int channels, int rate, const Bytes& samples, int loop_count,
                                   uint32_t loop_start, uint32_t loop_end) {
  CheckPcm(bits, channels);
#if defined(SORCOM_HAVE_SNDFILE)
  const std::string path = dir + "/" + name;
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | (bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr)
    throw std::runtime_error("libsndfile cannot create " + path + ": " + sf_strerror(nullptr));

  SF_INSTRUMENT instrument = {};
  instrument.basenote = 60;
  instrument.velocity_hi = 127;
  instrument.key_hi = 127;
  instrument.loop_count = loop_count;
  for (int i = 0; i < loop_count && i < 16; ++i) {
    instrument.loops[i].mode = SF_LOOP_FORWARD;
    instrument.loops[i].start = loop_start + static_cast<uint32_t>(i);
    instrument.loops[i].end = loop_end + static_cast<uint32_t>(i);
  }
  if (sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument) != SF_TRUE) {
    sf_close(file);
    throw std::runtime_error("libsndfile refused the instrument chunk for " + path);
  }

  // The samples go in as shorts; libsndfile converts them to the file's format exactly.
  const size_t width = bits / 8;
  std::vector<short> values(samples.size() / width);
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = width == 1 ? static_cast<short>(static_cast<int8_t>(samples[i]) * 256)
                           : static_cast<short>(samples[2 * i] | (samples[2 * i + 1] << 8));
  }
  const sf_count_t written =
      sf_write_short(file, values.data(), static_cast<sf_count_t>(values.size()));
  sf_close(file);
  if (written != static_cast<sf_count_t>(values.size())) {
    throw std::runtime_error("libsndfile could not write the samples of " + path);
  }
  return path;
#else
  (void)dir, (void)name, (void)rate, (void)samples, (void)loop_count, (void)loop_start,
      (void)loop_end;
  throw std::runtime_error(
      "this test binary was built without libsndfile: install libsndfile1-dev and reconfigure "
      "to make the WAV fixture " +
      name);
#endif
}

}  // namespace sorcom::wavtest
