// Every operation of the command catalogue fed arbitrary replies. The input is
//   <n> <n operation bytes> <reply stream>
// The reply stream is cut after each F7 into the replies the synth gives, in turn (and
// over again when the operations ask for more). Each operation byte picks a query, get,
// put, delete, alias, report or finder and the kind and number it uses. What must hold:
// results stay within what each operation may answer, a get never writes past the
// caller's buffer (it is exactly as long as asked), and every message the library sends
// is one well-formed frame whose data bytes are all 7-bit.
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bank/item_record.h"
#include "frame/app.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/reply_midi.h"
#include "platform/posix_platform.h"
#include "platform/task_lock.h"
#include "synth/commands.h"
#include "synth/discovery.h"
#include "synth/synth.h"

namespace sorcom::fuzz {
namespace {

// A platform whose tick moves on at every read, so a pause ends at its first look at the
// clock, and whose MIDI devices are a ReplyMidi.
class ReplyPlatform : public PosixPlatform {
 public:
  explicit ReplyPlatform(const std::string& dir) : PosixPlatform(Options{dir, dir}) {}
  MidiSystem& Midi() override { return midi; }
  uint32_t GetTickCount() override { return tick_ += 1000; }
  ReplyMidi midi;

 private:
  std::atomic<uint32_t> tick_{0};
};

struct Rig {
  Rig() : platform(ScratchDirectory()), app(std::make_unique<CSorcomApp>(platform)) {
    app->InitInstance();
    TaskGuard guard(app->lock());
    FindSynths(*app);
  }
  ReplyPlatform platform;
  std::unique_ptr<CSorcomApp> app;
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

std::vector<std::vector<uint8_t>> SplitReplies(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> replies;
  std::vector<uint8_t> current;
  for (size_t i = 0; i < size; ++i) {
    current.push_back(data[i]);
    if (data[i] == 0xF7) replies.push_back(std::move(current)), current.clear();
  }
  if (!current.empty()) replies.push_back(std::move(current));
  return replies;
}

void CheckFrame(const std::vector<uint8_t>& m) {
  FuzzCheck(m.size() >= 6 && m[0] == 0xF0 && m[1] == 0x07 && m[2] == 0x21 && m[3] == 0x01 &&
                m.back() == 0xF7,
            "a request is one F0 07 21 01 .. F7 frame");
  for (size_t i = 1; i + 1 < m.size(); ++i) FuzzCheck(m[i] < 0x80, "request bytes are 7-bit");
}

constexpr uint8_t kKinds[] = {kItemKindKeymap, kItemKindSampleHeader, kItemKindProgram, 0, 9};
constexpr uint32_t kGetLengths[] = {22, 28, 46, 532, 1000, 4100};

void RunOperation(CSynth& synth, uint8_t op, uint8_t arg) {
  const uint8_t kind = kKinds[arg % std::size(kKinds)];
  const uint16_t number = static_cast<uint16_t>((arg * 37u) % 1100u);
  switch (op % 15) {
    case 0: {
      const int32_t size = QueryItem(synth, kind, number);
      FuzzCheck(size == kCommandNone || size == kCommandFailed ||
                    (size >= static_cast<int32_t>(kItemHeaderSize) && size <= 0xFFFF + 22),
                "a query answers none, failed or a block size");
      break;
    }
    case 1: {
      std::array<uint8_t, kItemHeaderReplySize> header{};
      header[0] = kind;
      header[2] = static_cast<uint8_t>(number);
      header[3] = static_cast<uint8_t>(number >> 8);
      const std::array<uint8_t, kItemHeaderReplySize> before = header;
      const int32_t size = QueryHeader(synth, header);
      FuzzCheck(size != kCommandFailed || header == before, "a failed query keeps the header");
      break;
    }
    case 2: {
      const uint32_t length = kGetLengths[arg % std::size(kGetLengths)];
      std::unique_ptr<uint8_t[]> buffer(new uint8_t[length]);
      const int32_t result = GetItem(synth, kind, number, buffer.get(), length);
      FuzzCheck(result == 0 || result == kCommandFailed, "a get answers 0 or failed");
      break;
    }
    case 3:
    case 4: {
      const std::vector<uint8_t> data(arg % 40, static_cast<uint8_t>(arg * 3));
      const std::vector<uint8_t> record = MakeItemRecord(kind, number, "fuzz", data);
      if (op % 15 == 3) {
        IsSameInSynth(synth, record.data(), static_cast<uint32_t>(record.size()), number);
      } else {
        PutItem(synth, record.data(), static_cast<uint32_t>(record.size()));
      }
      break;
    }
    case 5:
      DeleteItem(synth, kind, number);
      break;
    case 6: {
      const uint8_t alias[6] = {kItemKindAlias,
                                0,
                                static_cast<uint8_t>(number),
                                static_cast<uint8_t>(number >> 8),
                                arg,
                                0};
      PutAlias(synth, alias, sizeof alias);
      break;
    }
    case 7:
      DeleteSample(synth, number);
      break;
    case 8:
      DeleteSampleAndHeader(synth, number);
      break;
    case 9: {
      const auto version = ReportVersion(synth);
      FuzzCheck(version == synth.m_version, "the version report is kept");
      break;
    }
    case 10:
      ReportConfiguration(synth);
      break;
    case 11:
      ReportFreeMemory(synth);
      break;
    case 12: {
      ReportConfigurationAndLimit(synth);
      const uint16_t limit = synth.app().values.sample_header_limit;
      FuzzCheck(limit == kSampleHeaderLimitAtLoad || limit == kSampleHeaderLimitRaised,
                "the sample-header limit is 512 or 1024");
      break;
    }
    case 13: {
      const int16_t n = FindUnusedSampleHeaderNumber(synth);
      FuzzCheck(n == -1 || (n >= 330 && n < synth.app().values.sample_header_limit),
                "a free sample-header number is in range");
      break;
    }
    case 14: {
      const int16_t n = FindUnusedKeymapNumber(synth);
      FuzzCheck(n == -1 || (n >= 130 && n < 512), "a free keymap number is in range");
      break;
    }
  }
}

}  // namespace

int FuzzSynthReplies(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t count = std::min<size_t>(data[0] % 9, (size - 1) / 2);
  const uint8_t* ops = data + 1;
  Rig& rig = TheRig();
  TaskGuard guard(rig.app->lock());
  CSynth* synth = rig.app->Synth(0);
  FuzzCheck(synth != nullptr, "the synth is found");
  if (synth == nullptr) return 0;
  rig.app->values.sample_header_limit = kSampleHeaderLimitAtLoad;
  // Replies come at once, as the request is sent; one that does not answer its request is
  // dropped as stray, and the exchange then gives up without waiting long.
  synth->m_nTimeout = 1;
  rig.platform.midi.Reset(SplitReplies(ops + 2 * count, size - 1 - 2 * count));
  for (size_t i = 0; i < count; ++i) RunOperation(*synth, ops[2 * i], ops[2 * i + 1]);
  for (const auto& message : rig.platform.midi.sent()) CheckFrame(message);
  return 0;
}

}  // namespace sorcom::fuzz
