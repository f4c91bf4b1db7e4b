// The emulated synth: command dispatch, replies, faults and the message log.
#include "emulator/synth.h"

#include <utility>

#include "emulator/le_bytes.h"
#include "emulator/seven_bit.h"
#include "emulator/short_message.h"

namespace sorcom_emu {

namespace {

constexpr uint8_t kManufacturer = 0x07;
constexpr uint8_t kProduct = 0x21;
constexpr uint8_t kFixed = 0x01;
constexpr size_t kCommandOffset = 4;
constexpr size_t kDataOffset = 5;
constexpr size_t kShortestFrame = 6;  // F0 07 21 01 <command> F7
constexpr uint32_t kDownloadTrailer = 16;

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
constexpr uint8_t kAliasKind = 5;

bool IsOurFrameStart(const std::vector<uint8_t>& b) {
  return b.size() > kCommandOffset && b[0] == 0xF0 && b[1] == kManufacturer &&
         b[2] == kProduct && b[3] == kFixed;
}

}  // namespace

Synth::Synth() { store_.set_totals(262144, 8388608); }

bool Synth::ReceiveLong(Port port, const uint8_t* data, size_t size) {
  Replies replies;
  bool accepted = true;
  std::function<void(std::vector<uint8_t>)> sink;
  {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<ParsedMessage> messages;
    SysexStream& stream = port == Port::kMain ? main_stream_ : daughter_stream_;
    if (data != nullptr) stream.Feed(data, size, &messages);
    for (ParsedMessage& m : messages) {
      const bool refused = port == Port::kMain && IsRefused(m.bytes);
      if (refused) accepted = false;
      const bool obey = port == Port::kMain && m.complete && !refused;
      if (obey) HandleMain(m.bytes, &replies);
      log_.push_back(LoggedMessage{port, false, std::move(m.bytes), !m.complete || refused});
    }
    // A put that has begun in this transmission is refused now, not only when it ends.
    if (port == Port::kMain && IsRefused(stream.pending())) accepted = false;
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
  const uint8_t status = bytes[0];
  if (port == Port::kMain && status >= 0x80 && status < 0xF0) {
    channels_.Apply(status, static_cast<uint8_t>(message >> 8),
                    static_cast<uint8_t>(message >> 16));
  }
  log_.push_back(LoggedMessage{port, true, std::move(bytes), false});
}

bool Synth::IsRefused(const std::vector<uint8_t>& bytes) const {
  return fault_ == Fault::kRefusePuts && IsOurFrameStart(bytes) &&
         (bytes[kCommandOffset] == kPutItem || bytes[kCommandOffset] == kPutAlias);
}

void Synth::HandleMain(const std::vector<uint8_t>& frame, Replies* replies) {
  // Foreign SysEx and frames too short to hold a command are not for this synth.
  if (frame.size() < kShortestFrame || !IsOurFrameStart(frame)) return;
  const uint8_t command = frame[kCommandOffset];
  if (command == kDownloadHeader) {
    Download(frame);
    return;
  }
  const std::vector<uint8_t> payload =
      Unpack7(frame.data() + kDataOffset, frame.size() - kDataOffset - 1);
  Obey(command, payload, replies);
}

void Synth::Obey(uint8_t command, const std::vector<uint8_t>& payload, Replies* replies) {
  const auto kind = GetU8(payload, 0);
  const auto number = GetU16(payload, 2);
  switch (command) {
    case kQueryItem:
    case kGetItem: {
      if (!kind || !number) return;  // a selector too short to name an item
      const std::vector<uint8_t>* record = store_.Find(*kind, *number);
      std::vector<uint8_t> out(ItemStore::kHeaderSize, 0);
      if (record != nullptr) {
        if (command == kGetItem) {
          out = *record;
        } else {
          for (size_t k = 0; k < out.size() && k < record->size(); ++k) out[k] = (*record)[k];
        }
      }
      Reply(command, out, replies);
      return;
    }
    case kPutItem:
      store_.PutRam(payload);  // a record that does not fit is ignored
      return;
    case kDeleteItem:
      if (!kind || !number) return;
      if (*kind == kAliasKind) {
        store_.DeleteAlias(*number);
      } else {
        store_.DeleteRam(*kind, *number);
      }
      return;
    case kPutAlias: {
      const auto alias = GetU16(payload, 0);
      const auto target = GetU16(payload, 2);
      if (alias && target) store_.PutAlias(*alias, *target);
      return;
    }
    case kDeleteSample: {
      const auto sample = GetU16(payload, 0);
      if (sample) store_.DeleteSample(*sample);
      return;
    }
    case kReportVersion:
      Reply(command, std::vector<uint8_t>(version_.begin(), version_.end()), replies);
      return;
    case kReportConfiguration: {
      std::vector<uint8_t> out;
      AppendU32(&out, configuration_first_);
      AppendU32(&out, configuration_second_);
      Reply(command, out, replies);
      return;
    }
    case kReportFreeMemory: {
      std::vector<uint8_t> out;
      AppendU32(&out, store_.free_patch());
      AppendU32(&out, store_.free_sample());
      Reply(command, out, replies);
      return;
    }
    case kClearMemory:
      store_.Clear();
      return;
    default:
      return;  // unknown command: logged only
  }
}

void Synth::Download(const std::vector<uint8_t>& frame) {
  // A complete download is the 12-byte header, exactly the announced bytes, then F7; a
  // command-5 frame of any other shape (an F7 inside the header) is not a download.
  constexpr size_t kHeader = SysexStream::kDownloadHeaderSize;
  if (frame.size() <= kHeader) return;
  const std::vector<uint8_t> header =
      Unpack7(frame.data() + kDataOffset, kHeader - kDataOffset, 6);
  const auto number = GetU16(header, 0);
  const auto announced = GetU32(header, 2);
  if (!number || !announced || frame.size() - kHeader - 1 != *announced) return;
  const size_t data_size = *announced > kDownloadTrailer ? *announced - kDownloadTrailer : 0;
  const auto begin = frame.begin() + static_cast<std::ptrdiff_t>(kHeader);
  // A sample that does not fit the free sample memory is not kept.
  store_.PutSample(*number,
                   std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(data_size)));
}

void Synth::Reply(uint8_t command, const std::vector<uint8_t>& payload, Replies* replies) {
  std::optional<std::vector<uint8_t>> shaped = ShapeReply(fault_, ReplyFrame(command, payload));
  if (shaped) replies->push_back(std::move(*shaped));
}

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
}

uint32_t Synth::free_patch_memory() const {
  std::lock_guard<std::mutex> lock(mu_);
  return store_.free_patch();
}

uint32_t Synth::free_sample_memory() const {
  std::lock_guard<std::mutex> lock(mu_);
  return store_.free_sample();
}

void Synth::set_fault(Fault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  fault_ = fault;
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

size_t Synth::AliasCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return store_.AliasCount();
}

std::optional<std::vector<uint8_t>> Synth::SampleData(uint16_t number) const {
  std::lock_guard<std::mutex> lock(mu_);
  const std::vector<uint8_t>* data = store_.Sample(number);
  if (data == nullptr) return std::nullopt;
  return *data;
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
  for (const LoggedMessage& m : log_) {
    if (m.port == Port::kDaughter && !m.is_short) out.push_back(m.bytes);
  }
  return out;
}

std::vector<std::vector<uint8_t>> Synth::DaughterShort() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::vector<uint8_t>> out;
  for (const LoggedMessage& m : log_) {
    if (m.port == Port::kDaughter && m.is_short) out.push_back(m.bytes);
  }
  return out;
}

std::vector<LoggedMessage> Synth::Log() const {
  std::lock_guard<std::mutex> lock(mu_);
  return log_;
}

void Synth::ClearLog() {
  std::lock_guard<std::mutex> lock(mu_);
  log_.clear();
}

}  // namespace sorcom_emu
