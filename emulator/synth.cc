// The emulated synth: command dispatch, replies, faults and the message log.
#include "emulator/synth.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "emulator/le_bytes.h"
#include "emulator/protocol_check.h"
#include "emulator/seven_bit.h"
#include "emulator/short_message.h"
#include "emulator/state_file.h"
#include "emulator/violation_record.h"

namespace sorcom_emu {

namespace {

// Plays the device's side of the SysEx protocol in memory. ReceiveLong feeds a port's bytes to its
// stream; each finished main-port message goes through HandleMain, which stores a download or
// checks a request, tests it for an arranged refusal and lets Obey change the store or queue a
// reply. Daughterboard SysEx is only logged. Setters arrange faults beforehand, and later traffic
// uses them up or meets them. Methods called from outside take mu_, while the helpers run with it
// already held and must not lock it again.
constexpr uint8_t kManufacturer = 0x07;
constexpr uint8_t kProduct = 0x21;
constexpr uint8_t kFixed = 0x01;
constexpr size_t kCommandOffset = 4;
constexpr size_t kDataOffset = 5;
// These bytes count towards the announced length: an announcement of 116 means 100 bytes of sample
// data.
constexpr uint32_t kDownloadTrailer = 16;

// The values are the command bytes on the wire, so they cannot be renumbered. Obey has no case for
// kDownloadHeader because HandleMain deals with downloads before it gets there.
enum Command : uint8_t {
  kQueryItem = 1,
  kGetItem = 2,
  kPutItem = 3,
  kDeleteItem = 4,
  kDownloadHeader = 5,
  kPutAlias = 6,
  kDeleteSample = 7,
  kReportVersion = 10,
  kReportConfiguration = 11,
  kReportFreeMemory = 12,
  kClearMemory = 13,
};
// A put alias request carries no kind byte, so TakePutRefusal uses this value when it compares
// kinds.
constexpr uint8_t kAliasKind = 5;

bool IsOurFrameStart(const std::vector<uint8_t>& b) {
  return b.size() > kCommandOffset && b[0] == 0xF0 && b[1] == kManufacturer && b[2] == kProduct &&
         b[3] == kFixed;
}

}  // namespace

Synth::Synth() : serial_(NewSynthSerial()) {
  store_.set_totals(262144, 8388608);
  sample_memory_.set_size(store_.sample_total());
  main_stream_.set_sample_memory(&sample_memory_);
  // Called with mu_ held, from inside ReceiveLong: a stream whose sample fits the sample
  // memory (in place of what its number holds now) is taken.
  main_stream_.set_admit([this](uint16_t number, uint32_t announced) {
    return store_.SampleFits(number, announced - SysexStream::kDownloadTrailer);
  });
}

// Only now is it certain that the rest of a message will not come. No lock is taken, so no other
// thread may still be using the synth.
Synth::~Synth() {
  if (!main_stream_.pending().empty()) {
    RecordViolation(serial_, "a message left unfinished: " + HexPrefix(main_stream_.pending()));
  }
}

bool Synth::ReceiveLong(Port port, const uint8_t* data, size_t size) {
  Replies replies;
  bool accepted = true;
  std::function<void(std::vector<uint8_t>)> sink;
  {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<ParsedMessage> messages;
    const bool main = port == Port::kMain;
    SysexStream& stream = main ? main_stream_ : daughter_stream_;
    if (main && data != nullptr) std::tie(data, size) = RefuseDownloadBytes(data, size, &accepted);
    const size_t stray = data == nullptr ? 0 : stream.Feed(data, size, &messages);
    for (ParsedMessage& m : messages) {
      LoggedMessage entry{port, false, {}, !m.complete, {}, m.size};
      if (main && m.end == ParsedMessage::End::kCutByStatus) {
        entry.violation = "SysEx cut off by a status byte: " + HexPrefix(m.bytes);
      } else if (main) {
        HandleMain(m, &entry, &replies, &accepted);
      }
      if (!entry.violation.empty()) {
        entry.discarded = true;
        Violate(entry.violation);
      }
      entry.bytes = std::move(m.bytes);
      log_.Add(std::move(entry));
    }
    // The daughterboard speaks its own SysEx dialect, which this synth only records.
    if (main && stray > 0) Violate(std::to_string(stray) + " bytes outside any SysEx message");
    // A put that has begun in this transmission is refused now, not only when it ends.
    if (main && IsRefusedByFault(stream.pending())) accepted = false;
    sink = sink_;
  }
  if (sink) {
    for (std::vector<uint8_t>& r : replies) sink(std::move(r));
  }
  return accepted;
}

void Synth::ReceiveShort(Port port, uint32_t message) {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<uint8_t> bytes = ShortMessageBytes(message);
  LoggedMessage entry{port, true, bytes, false, {}, bytes.size()};
  if (const auto violation = CheckShortMessage(bytes)) {
    entry.discarded = true;
    entry.violation = *violation;
    Violate(*violation);
  } else if (port == Port::kMain && bytes[0] < 0xF0) {
    channels_.Apply(bytes[0], static_cast<uint8_t>(message >> 8),
                    static_cast<uint8_t>(message >> 16));
  }
  log_.Add(std::move(entry));
}

// The count goes on after the list is full, so after 70 violations ViolationCount gives 70 while
// Violations holds the first 64.
void Synth::Violate(std::string text) {
  ++violation_count_;
  RecordViolation(serial_, text);
  if (violations_.size() < 64) violations_.push_back(std::move(text));
}

// The command byte is enough to decide, so ReceiveLong can ask this about a put whose end has not
// arrived.
bool Synth::IsRefusedByFault(const std::vector<uint8_t>& bytes) const {
  return fault_ == Fault::kRefusePuts && IsOurFrameStart(bytes) &&
         (bytes[kCommandOffset] == kPutItem || bytes[kCommandOffset] == kPutAlias);
}

// The standing fault comes first and uses up none of the counted refusals. With RefusePuts(2, 3),
// puts of kind 1 pass and the next two of kind 3 are refused.
bool Synth::TakePutRefusal(const std::vector<uint8_t>& frame) {
  if (IsRefusedByFault(frame)) return true;
  if (puts_to_refuse_ == 0) return false;
  const uint8_t command = frame[kCommandOffset];
  if (command != kPutItem && command != kPutAlias) return false;
  // The kind is the record's first byte, whose 8 bits are spread over two packed bytes: 01 40
  // gives 3. CheckRequest has already passed the frame, so both bytes are there.
  const uint8_t kind =
      command == kPutAlias ? kAliasKind : Unpack7(frame.data() + kDataOffset, 2, 1).at(0);
  if (refuse_kind_ != 0 && kind != refuse_kind_) return false;
  // A negative count is never lowered, so it refuses matching puts until RefusePuts is called
  // again.
  if (puts_to_refuse_ > 0) --puts_to_refuse_;
  return true;
}

std::pair<const uint8_t*, size_t> Synth::RefuseDownloadBytes(const uint8_t* data, size_t size,
                                                             bool* accepted) {
  constexpr size_t kHeader = SysexStream::kDownloadHeaderSize;
  const auto starts_request = [&] {
    return size >= kDataOffset + 1 && data[0] == 0xF0 && data[1] == kManufacturer &&
           data[2] == kProduct && data[3] == kFixed;
  };
  if (dropped_stream_left_ > 0 && starts_request()) dropped_stream_left_ = 0;  // given up
  if (download_cut_ && dropped_stream_left_ == 0) {
    // Stream bytes before this transmission, and the header giving its announced length.
    std::optional<size_t> before;
    const uint8_t* header = nullptr;
    const std::vector<uint8_t>& pending = main_stream_.pending();
    if (main_stream_.pending_is_download() && pending.size() >= kHeader) {
      before = main_stream_.pending_size();
      header = pending.data();
    } else if (pending.empty() && size >= kHeader && starts_request() &&
               data[kCommandOffset] == kDownloadHeader) {
      before = 0;
      header = data;
    }
    if (before && *before + size > *download_cut_) {
      const uint32_t announced =
          GetU32(Unpack7(header + kDataOffset, kHeader - kDataOffset, 6), 2).value_or(0);
      dropped_stream_left_ = kHeader + static_cast<size_t>(announced) + 1 - *before;
      download_cut_.reset();
      ParsedMessage dropped = main_stream_.Abort();
      if (!dropped.bytes.empty()) {
        log_.Add(
            LoggedMessage{Port::kMain, false, std::move(dropped.bytes), true, {}, dropped.size});
      }
      // This transmission was not taken: the stream's rest is still owed after it.
      *accepted = false;
      log_.Add(
          LoggedMessage{Port::kMain, false, std::vector<uint8_t>(data, data + size), true, {}});
      return {data, 0};
    }
  }
  if (dropped_stream_left_ == 0) return {data, size};
  const size_t take = std::min(size, dropped_stream_left_);
  dropped_stream_left_ -= take;
  *accepted = false;
  log_.Add(LoggedMessage{Port::kMain, false, std::vector<uint8_t>(data, data + take), true, {}});
  return {data + take, size - take};
}

bool Synth::IgnoresClearMemory() const { return (version_[0] | (version_[1] << 8)) < 0x0101; }

void Synth::HandleMain(ParsedMessage& m, LoggedMessage* entry, Replies* replies, bool* accepted) {
  if (m.download) {
    if (m.end == ParsedMessage::End::kOverrun) {
      entry->violation = "a download stream not ended by F7 after its announced bytes";
      return;
    }
    bool stored = false;
    if (auto violation = Download(m, &stored)) {
      entry->violation = std::move(*violation);
    } else if (!stored) {
      entry->discarded = true;  // no room in the sample memory
    }
    return;
  }
  if (auto violation = CheckRequest(m.bytes)) {
    entry->violation = std::move(*violation);
    return;
  }
  if (TakePutRefusal(m.bytes)) {
    *accepted = false;
    entry->discarded = true;
    return;
  }
  const uint8_t command = m.bytes[kCommandOffset];
  const std::vector<uint8_t> payload =
      Unpack7(m.bytes.data() + kDataOffset, m.bytes.size() - kDataOffset - 1);
  Obey(command, payload, replies);
}

void Synth::Obey(uint8_t command, const std::vector<uint8_t>& payload, Replies* replies) {
  // The checks have passed: every field read here exists.
  const uint8_t kind = payload.empty() ? 0 : payload[0];
  // Only the item commands use this. Put alias and delete sample keep their numbers at other
  // offsets and read them in their own cases.
  const uint16_t number = GetU16(payload, 2).value_or(0);
  switch (command) {
    case kQueryItem:
    case kGetItem:
      AnswerItem(command, kind, number, replies);
      return;
    case kPutItem:
      store_.PutRam(payload);  // a record that does not fit is not stored
      return;
    case kDeleteItem:
      if (kind == kAliasKind) {
        store_.DeleteAlias(number);
      } else {
        store_.DeleteRam(kind, number);
      }
      return;
    case kPutAlias:
      store_.PutAlias(GetU16(payload, 0).value_or(0), GetU16(payload, 2).value_or(0));
      return;
    case kDeleteSample:
      store_.DeleteSample(GetU16(payload, 0).value_or(0));
      return;
    case kReportVersion:
      // Reports follow the standing fault only; one-shot failures are looked up in AnswerItem
      // alone.
      Reply(command, std::vector<uint8_t>(version_.begin(), version_.end()), replies, fault_);
      return;
    case kReportConfiguration: {
      std::vector<uint8_t> out;
      AppendU32(&out, configuration_first_);
      AppendU32(&out, configuration_second_);
      Reply(command, out, replies, fault_);
      return;
    }
    case kReportFreeMemory: {
      std::vector<uint8_t> out;
      AppendU32(&out, store_.free_patch());
      AppendU32(&out, store_.free_sample());
      Reply(command, out, replies, fault_);
      return;
    }
    case kClearMemory:
      if (!IgnoresClearMemory()) store_.Clear();
      return;
    default:
      return;
  }
}

void Synth::AnswerItem(uint8_t command, uint8_t kind, uint16_t number, Replies* replies) {
  std::vector<uint8_t> out(ItemStore::kHeaderSize, 0);
  if (const std::vector<uint8_t>* record = store_.Find(kind, number)) {
    if (command == kGetItem) {
      out = *record;
    } else {
      std::copy(record->begin(), record->begin() + ItemStore::kHeaderSize, out.begin());
    }
  }
  Fault fault = fault_;
  const auto shot = std::find_if(one_shots_.begin(), one_shots_.end(), [&](const OneShot& o) {
    return o.command == command && o.kind == kind && o.number == number;
  });
  if (shot != one_shots_.end()) {
    fault = shot->mode;
    one_shots_.erase(shot);
  }
  Reply(command, out, replies, fault);
  if (command != kQueryItem) return;
  const auto change =
      std::find_if(query_changes_.begin(), query_changes_.end(),
                   [&](const QueryChange& c) { return c.kind == kind && c.number == number; });
  if (change == query_changes_.end()) return;
  if (change->record) {
    store_.PutRam(*change->record);
  } else {
    store_.DeleteRam(kind, number);
  }
  query_changes_.erase(change);
}

std::optional<std::string> Synth::Download(ParsedMessage& m, bool* stored) {
  // A complete download is the 12-byte header, exactly the announced bytes (the sample
  // data and 16 zero bytes), then F7. The message keeps the header, the last raw bytes
  // and the F7; the sample bytes come apart.
  constexpr size_t kHeader = SysexStream::kDownloadHeaderSize;
  const std::vector<uint8_t>& frame = m.bytes;
  if (frame.size() <= kHeader) return "a download header cut short: " + HexPrefix(frame);
  if (!IsExactPacking(frame.data() + kDataOffset, kHeader - kDataOffset)) {
    return "download header: 7 packed bytes are not the packing of 6";
  }
  const std::vector<uint8_t> header = Unpack7(frame.data() + kDataOffset, kHeader - kDataOffset, 6);
  const uint16_t number = GetU16(header, 0).value_or(0);
  const uint32_t announced = GetU32(header, 2).value_or(0);
  const size_t raw = m.size - kHeader - 1;
  if (announced < kDownloadTrailer || raw != announced) {
    return "download of sample " + std::to_string(number) + ": " + std::to_string(raw) +
           " bytes where " + std::to_string(announced) + " were announced";
  }
  const auto trailer = frame.end() - 1 - static_cast<std::ptrdiff_t>(kDownloadTrailer);
  if (std::any_of(trailer, frame.end() - 1, [](uint8_t b) { return b != 0; })) {
    return "download of sample " + std::to_string(number) + ": the last 16 bytes are not 0";
  }
  // A sample that did not fit the free sample memory was not kept.
  *stored = m.sample.has_value() && store_.PutSample(number, std::move(*m.sample));
  return std::nullopt;
}

// Only queues the reply; ReceiveLong delivers it after unlocking. A silent fault yields no frame,
// so nothing is queued.
void Synth::Reply(uint8_t command, const std::vector<uint8_t>& payload, Replies* replies,
                  Fault fault) {
  std::optional<std::vector<uint8_t>> shaped = ShapeReply(fault, ReplyFrame(command, payload));
  if (shaped) replies->push_back(std::move(*shaped));
}

bool Synth::SaveState(const StateSink& sink) const {
  std::lock_guard<std::mutex> lock(mu_);
  return WriteStateFile(
      StateSettings{version_, configuration_first_, configuration_second_, master_volume_}, store_,
      sink);
}

bool Synth::LoadState(const std::string& path) {
  // Read and checked before the lock is taken: a damaged file never touches the synth.
  std::optional<SynthState> state = ReadStateFile(path);
  if (!state) return false;
  std::lock_guard<std::mutex> lock(mu_);
  store_.ReplaceRam(std::move(state->store));
  sample_memory_.set_size(store_.sample_total());
  version_ = state->settings.version;
  configuration_first_ = state->settings.configuration_first;
  configuration_second_ = state->settings.configuration_second;
  master_volume_ = state->settings.master_volume;
  return true;
}

// With an empty function, replies are still built but then dropped.
void Synth::SetReplySink(std::function<void(std::vector<uint8_t>)> sink) {
  std::lock_guard<std::mutex> lock(mu_);
  sink_ = std::move(sink);
}

uint32_t Synth::reply_delay_ms() const {
  std::lock_guard<std::mutex> lock(mu_);
  return reply_delay_ms_;
}

void Synth::set_reply_delay_ms(uint32_t ms) {
  std::lock_guard<std::mutex> lock(mu_);
  reply_delay_ms_ = ms;
}

uint8_t Synth::master_volume() const {
  std::lock_guard<std::mutex> lock(mu_);
  return master_volume_;
}

void Synth::set_master_volume(uint8_t volume) {
  std::lock_guard<std::mutex> lock(mu_);
  master_volume_ = volume;
}

// The first two bytes also decide whether the clear memory command is obeyed.
void Synth::set_version(const std::array<uint8_t, 6>& version) {
  std::lock_guard<std::mutex> lock(mu_);
  version_ = version;
}

void Synth::set_configuration(uint32_t first, uint32_t second) {
  std::lock_guard<std::mutex> lock(mu_);
  configuration_first_ = first;
  configuration_second_ = second;
}

void Synth::set_memory_sizes(uint32_t patch_bytes, uint32_t sample_bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  store_.set_totals(patch_bytes, sample_bytes);
  sample_memory_.set_size(store_.sample_total());
}

uint32_t Synth::free_patch_memory() const {
  std::lock_guard<std::mutex> lock(mu_);
  return store_.free_patch();
}

uint32_t Synth::free_sample_memory() const {
  std::lock_guard<std::mutex> lock(mu_);
  return store_.free_sample();
}

void Synth::set_free_memory(uint32_t patch_bytes, uint32_t sample_bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  store_.set_free(patch_bytes, sample_bytes);
  sample_memory_.set_size(store_.sample_total());
}

void Synth::set_fault(Fault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  fault_ = fault;
}

// Takes effect only for query and get, and waits until a request matches command, kind and number
// together.
void Synth::FailNextExchange(uint8_t command, uint8_t kind, uint16_t number, Fault mode) {
  std::lock_guard<std::mutex> lock(mu_);
  one_shots_.push_back(OneShot{command, kind, number, mode});
}

// Replaces any earlier arrangement. A count of 0 ends it, a negative one has no end, and kind 0
// matches every kind.
void Synth::RefusePuts(int count, uint8_t kind) {
  std::lock_guard<std::mutex> lock(mu_);
  puts_to_refuse_ = count;
  refuse_kind_ = kind;
}

// Without a record the item is deleted after the query instead of replaced. Each change happens
// once.
void Synth::ChangeAfterQuery(uint8_t kind, uint16_t number,
                             std::optional<std::vector<uint8_t>> record) {
  std::lock_guard<std::mutex> lock(mu_);
  query_changes_.push_back(QueryChange{kind, number, std::move(record)});
}

void Synth::RefuseNextDownload() {
  std::lock_guard<std::mutex> lock(mu_);
  // With a limit of 0, the first transmission that opens with a full download header is already
  // too long and is refused.
  download_cut_ = 0;
}

void Synth::CutNextDownload(uint32_t after_bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  // The caller counts from the end of the header, while the limit is compared with the whole
  // message, hence the added 12.
  download_cut_ = SysexStream::kDownloadHeaderSize + static_cast<size_t>(after_bytes);
}

size_t Synth::ViolationCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return violation_count_;
}

std::vector<std::string> Synth::Violations() const {
  std::lock_guard<std::mutex> lock(mu_);
  return violations_;
}

void Synth::ClearMemory() {
  std::lock_guard<std::mutex> lock(mu_);
  store_.Clear();
}

void Synth::ClearViolations() {
  std::lock_guard<std::mutex> lock(mu_);
  violation_count_ = 0;
  violations_.clear();
  // Violate reports both to this object and under the serial, so both places are dealt with here.
  ClaimViolations(serial_);
}

void Synth::PutRomItem(const std::vector<uint8_t>& record) {
  std::lock_guard<std::mutex> lock(mu_);
  store_.PutRom(record);
}

void Synth::PutRamItem(const std::vector<uint8_t>& record) {
  std::lock_guard<std::mutex> lock(mu_);
  store_.PutRam(record);
}

std::optional<std::vector<uint8_t>> Synth::FindItem(uint8_t kind, uint16_t number) const {
  std::lock_guard<std::mutex> lock(mu_);
  const std::vector<uint8_t>* record = store_.Find(kind, number);
  if (record == nullptr) return std::nullopt;
  // A copy, because the pointer into the store is good only while the lock is held.
  return *record;
}

bool Synth::HasRamItem(uint8_t kind, uint16_t number) const {
  std::lock_guard<std::mutex> lock(mu_);
  return store_.HasRam(kind, number);
}

size_t Synth::RamItemCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return store_.RamCount();
}

std::vector<ItemKey> Synth::RamItems() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<ItemKey> keys;
  for (const ItemStore::Key& k : store_.RamKeys()) keys.push_back(ItemKey{k.kind, k.number});
  return keys;
}

std::optional<uint16_t> Synth::AliasTarget(uint16_t alias) const {
  std::lock_guard<std::mutex> lock(mu_);
  return store_.AliasTarget(alias);
}

std::optional<size_t> Synth::CopySampleData(uint16_t number, uint8_t* out, size_t capacity) const {
  std::lock_guard<std::mutex> lock(mu_);
  const SampleBytes* data = store_.Sample(number);
  if (data == nullptr) return std::nullopt;
  if (out != nullptr) std::copy_n(data->begin(), std::min(capacity, data->size()), out);
  return data->size();
}

size_t Synth::SampleCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return store_.SampleCount();
}

size_t Synth::AliasCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return store_.AliasCount();
}

std::optional<std::vector<uint8_t>> Synth::SampleData(uint16_t number) const {
  std::lock_guard<std::mutex> lock(mu_);
  const SampleBytes* data = store_.Sample(number);
  if (data == nullptr) return std::nullopt;
  return std::vector<uint8_t>(data->begin(), data->end());
}

uint8_t Synth::controller(int channel, int number) const {
  std::lock_guard<std::mutex> lock(mu_);
  return channels_.controller(channel, number);
}

int Synth::program(int channel) const {
  std::lock_guard<std::mutex> lock(mu_);
  return channels_.program(channel);
}

uint16_t Synth::fine_tuning(int channel) const {
  std::lock_guard<std::mutex> lock(mu_);
  return channels_.fine_tuning(channel);
}

int Synth::nrpn_value(int msb, int lsb) const {
  std::lock_guard<std::mutex> lock(mu_);
  return channels_.nrpn_value(msb, lsb);
}

std::vector<std::vector<uint8_t>> Synth::DaughterSysex() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::vector<uint8_t>> out;
  log_.ForEach([&](const LoggedMessage& m) {
    if (m.port == Port::kDaughter && !m.is_short) out.push_back(m.bytes);
  });
  return out;
}

std::vector<std::vector<uint8_t>> Synth::DaughterShort() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::vector<uint8_t>> out;
  log_.ForEach([&](const LoggedMessage& m) {
    if (m.port == Port::kDaughter && m.is_short) out.push_back(m.bytes);
  });
  return out;
}

std::vector<LoggedMessage> Synth::Log() const {
  std::lock_guard<std::mutex> lock(mu_);
  return log_.Copy();
}

void Synth::VisitLog(const std::function<void(const LoggedMessage&)>& visit) const {
  std::lock_guard<std::mutex> lock(mu_);
  log_.ForEach(visit);
}

void Synth::ClearLog() {
  std::lock_guard<std::mutex> lock(mu_);
  log_.Clear();
}

}  // namespace sorcom_emu
