// See state_file.h.
#include "emulator/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace sorcom_emu {

namespace {

// Turns a synth's settings and RAM store into one byte stream and back again. WriteBody sends each
// field through a Writer, which checksums the bytes and gathers them into pieces for the sink;
// ReadBody takes them back through a Reader, which keeps the same checksum and the count of bytes
// left. Nothing in the stream names a field, so both bodies must keep the same order and widths. A
// failure sticks in the Writer or Reader, and a state is returned only once its last byte has been
// accepted.
constexpr char kMagic[8] = {'S', 'O', 'R', 'C', 'E', 'M', 'U', '\0'};
constexpr uint16_t kFormatVersion = 1;
constexpr size_t kItemHeader = 22;
// A record's data length is a 16-bit field, so 22 + 65535 = 65557 bytes is the most a record can
// have.
constexpr uint64_t kLargestItem = kItemHeader + 0xFFFF;

class Fnv {
 public:
  // The XOR comes before the multiplication, as FNV-1a requires, and the product wraps modulo
  // 2^64. The result does not depend on how the bytes are split between calls.
  void Add(const uint8_t* p, size_t n) {
    for (size_t k = 0; k < n; ++k) hash_ = (hash_ ^ p[k]) * 0x100000001B3ull;
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

constexpr size_t kSinkPiece = 64 * 1024;

// Collects the bytes into pieces for the sink, adding each to the checksum.
class Writer {
 public:
  explicit Writer(const StateSink& sink) : sink_(sink) { piece_.reserve(kSinkPiece); }
  // Splits the input wherever a piece fills up: with 65530 bytes pending, a call with 10 bytes
  // adds 6, drains, then starts the next piece with 4.
  void Bytes(const uint8_t* p, size_t n) {
    if (n == 0 || !ok_) return;
    fnv_.Add(p, n);
    while (n > 0 && ok_) {
      const size_t room = kSinkPiece - piece_.size();
      const size_t take = n < room ? n : room;
      piece_.insert(piece_.end(), p, p + take);
      p += take;
      n -= take;
      if (piece_.size() == kSinkPiece) Drain();
    }
  }
  // After a refusal the sink is not called again. A last piece that is not full goes out only
  // through an explicit call, since nothing drains on destruction.
  void Drain() {
    if (ok_ && !piece_.empty()) ok_ = sink_(piece_.data(), piece_.size());
    piece_.clear();
  }
  // Low byte first whatever the host's order: 0x0102 with width 2 gives 02 01. The width may be at
  // most 8.
  void Number(uint64_t v, int width) {
    uint8_t b[8];
    for (int k = 0; k < width; ++k) b[k] = static_cast<uint8_t>(v >> (8 * k));
    Bytes(b, static_cast<size_t>(width));
  }
  // The value is taken before Number adds its own 8 bytes to the hash, so the checksum does not
  // cover itself.
  void Checksum() { Number(fnv_.value(), 8); }
  bool ok() const { return ok_; }

 private:
  const StateSink& sink_;
  std::vector<uint8_t> piece_;
  Fnv fnv_;
  bool ok_ = true;
};

class Reader {
 public:
  Reader(std::FILE* f, uint64_t size) : f_(f), left_(size) {}
  // One failure makes all later reads fail. The limit is the size measured at opening, so a file
  // that grows meanwhile is not read further.
  bool Bytes(uint8_t* p, size_t n) {
    if (!ok_ || n > left_ || std::fread(p, 1, n, f_) != n) return ok_ = false;
    fnv_.Add(p, n);
    left_ -= n;
    return true;
  }
  bool Number(uint64_t* v, int width) {
    uint8_t b[8] = {};
    if (!Bytes(b, static_cast<size_t>(width))) return false;
    *v = 0;
    for (int k = 0; k < width; ++k) *v |= static_cast<uint64_t>(b[k]) << (8 * k);
    return true;
  }
  // A block of `n` bytes, once the file is known to hold them.
  bool Block(uint64_t n, std::vector<uint8_t>* out) {
    if (n > left_) return ok_ = false;
    out->resize(static_cast<size_t>(n));
    return Bytes(out->data(), out->size());
  }
  uint64_t hash() const { return fnv_.value(); }
  uint64_t left() const { return left_; }

 private:
  std::FILE* f_;
  uint64_t left_;
  Fnv fnv_;
  bool ok_ = true;
};

bool WriteBody(Writer& w, const StateSettings& settings, const ItemStore& store) {
  w.Bytes(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic);
  w.Number(kFormatVersion, 2);
  w.Number(0, 2);
  w.Bytes(settings.version.data(), settings.version.size());
  w.Number(settings.configuration_first, 4);
  w.Number(settings.configuration_second, 4);
  w.Number(store.patch_total(), 8);
  w.Number(store.sample_total(), 8);
  w.Number(settings.master_volume, 1);
  w.Number(store.ram_records().size(), 4);
  for (const auto& [id, record] : store.ram_records()) {
    w.Number(record.size(), 4);
    w.Bytes(record.data(), record.size());
  }
  w.Number(store.alias_map().size(), 4);
  for (const auto& [alias, target] : store.alias_map()) {
    w.Number(alias, 2);
    w.Number(target, 2);
  }
  w.Number(store.sample_map().size(), 4);
  for (const auto& [number, data] : store.sample_map()) {
    w.Number(number, 2);
    w.Number(data.size(), 4);
    w.Bytes(data.data(), data.size());
  }
  w.Checksum();
  // Without this the tail, or the whole of a small state, would never reach the sink; ok() must be
  // asked afterwards to include its result.
  w.Drain();
  return w.ok();
}

bool ReadBody(Reader& r, SynthState* state) {
  uint8_t magic[sizeof kMagic];
  uint64_t format = 0, reserved = 0, first = 0, second = 0, patch = 0, sample = 0, volume = 0;
  if (!r.Bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;
  if (!r.Number(&format, 2) || format != kFormatVersion || !r.Number(&reserved, 2) ||
      reserved != 0) {
    return false;
  }
  if (!r.Bytes(state->settings.version.data(), state->settings.version.size()) ||
      !r.Number(&first, 4) || !r.Number(&second, 4) || !r.Number(&patch, 8) ||
      !r.Number(&sample, 8) || !r.Number(&volume, 1)) {
    return false;
  }
  state->settings.configuration_first = static_cast<uint32_t>(first);
  state->settings.configuration_second = static_cast<uint32_t>(second);
  state->settings.master_volume = static_cast<uint8_t>(volume);
  ItemStore& store = state->store;
  store.set_totals(patch, sample);

  uint64_t count = 0;
  std::vector<uint8_t> block;
  if (!r.Number(&count, 4)) return false;
  for (uint64_t k = 0; k < count; ++k) {
    uint64_t size = 0;
    if (!r.Number(&size, 4) || size < kItemHeader || size > kLargestItem ||
        !r.Block(size, &block)) {
      return false;
    }
    const auto key = ItemStore::KeyOf(block);
    const size_t data_length = block[4] | (block[5] << 8);
    if (!key || !ItemStore::IsItemRecord(block) || data_length + kItemHeader != block.size() ||
        store.HasRam(key->kind, key->number) || !store.PutRam(block)) {
      return false;
    }
  }
  if (!r.Number(&count, 4)) return false;
  for (uint64_t k = 0; k < count; ++k) {
    uint64_t alias = 0, target = 0;
    if (!r.Number(&alias, 2) || !r.Number(&target, 2)) return false;
    if (store.AliasTarget(static_cast<uint16_t>(alias))) return false;
    store.PutAlias(static_cast<uint16_t>(alias), static_cast<uint16_t>(target));
  }
  if (!r.Number(&count, 4)) return false;
  for (uint64_t k = 0; k < count; ++k) {
    uint64_t number = 0, size = 0;
    if (!r.Number(&number, 2) || !r.Number(&size, 4) || !r.Block(size, &block)) return false;
    if (store.Sample(static_cast<uint16_t>(number)) != nullptr ||
        !store.PutSample(static_cast<uint16_t>(number), SampleBytes(block.data(), block.size()))) {
      return false;
    }
    block = {};
  }
  const uint64_t expected = r.hash();
  uint64_t checksum = 0;
  return r.Number(&checksum, 8) && checksum == expected && r.left() == 0;
}

}  // namespace

bool WriteStateFile(const StateSettings& settings, const ItemStore& store, const StateSink& sink) {
  Writer w(sink);
  return WriteBody(w, settings, store);
}

std::optional<SynthState> ReadStateFile(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the file type check then
  // turns it away.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  // From here the stream owns the descriptor, and fclose closes both.
  std::FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    close(fd);
    return std::nullopt;
  }
  SynthState state;
  Reader r(f, static_cast<uint64_t>(st.st_size));
  const bool ok = ReadBody(r, &state);
  std::fclose(f);
  if (!ok) return std::nullopt;
  return state;
}

}  // namespace sorcom_emu
