// The synth command set against an emulated synth: the messages as they reached it
// (length, command, packed request), the mode and timeout of each exchange, what the
// replies give back, the pauses between messages, and what a silent, refusing, garbling
// or short-replying synth makes of each operation.
#include "synth/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bank/item_record.h"
#include "base/coding.h"
#include "emulator/synth.h"
#include "frame/app.h"
#include "platform/posix_platform.h"
#include "platform/task_lock.h"
#include "sorcom/sorcom.h"
#include "support/temp_dir.h"
#include "synth/discovery.h"
#include "synth/pack7.h"
#include "synth/synth.h"

namespace sorcom {
namespace {

using sorcom_emu::Fault;
using sorcom_emu::LoggedMessage;
using sorcom_emu::Port;

// A platform whose tick count jumps ahead at every read, by 1000 unless told otherwise,
// so a yielding wait ends at its first look at the clock. Each read is noted with the
// number of messages the emulated synth had received by then: the pauses show up between
// the messages they separate, and the ticks they read show how long each one waited.
class TickNotingPlatform : public PosixPlatform {
 public:
  using PosixPlatform::PosixPlatform;
  struct Read {
    size_t messages;
    uint32_t tick;
  };
  uint32_t GetTickCount() override {
    std::function<void()> hook;
    uint32_t tick = 0;
    {
      std::lock_guard<std::mutex> guard(mu_);
      tick_ += step_;
      tick = tick_;
      sorcom_emu::Synth* synth = VirtualMidi().EmulatedSynth(0);
      const size_t messages = synth != nullptr ? synth->Log().size() : 0;
      if (noting_) reads_.push_back({messages, tick_});
      if (hook_ && messages >= hook_after_) hook = std::exchange(hook_, nullptr);
    }
    if (hook) hook();
    return tick;
  }
  // Runs `hook` once, at the first tick read after the synth has received `messages`
  // messages: on the reading thread, as another client that gets in where the library
  // yields (the read of a pause) would run.
  void AtTickAfter(size_t messages, std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(mu_);
    hook_after_ = messages;
    hook_ = std::move(hook);
  }
  void StartNoting(uint32_t step = 1000) {
    std::lock_guard<std::mutex> guard(mu_);
    noting_ = true;
    step_ = step;
    reads_.clear();
  }
  std::vector<Read> reads() {
    std::lock_guard<std::mutex> guard(mu_);
    return reads_;
  }

 private:
  std::mutex mu_;
  bool noting_ = false;
  uint32_t step_ = 1000;
  uint32_t tick_ = 0;
  std::vector<Read> reads_;
  size_t hook_after_ = 0;
  std::function<void()> hook_;
};

std::vector<uint8_t> Record(uint8_t kind, uint16_t number, size_t data_length, uint8_t seed) {
  std::vector<uint8_t> data(data_length);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed + 7 * i);
  return MakeItemRecord(kind, number, "item", data);
}

// The unpacked request of a logged frame F0 07 21 01 <command> <packed> F7.
std::vector<uint8_t> RequestOf(const LoggedMessage& m, size_t record_size) {
  std::vector<uint8_t> out(record_size);
  const size_t packed = m.bytes.size() - 6;
  Unpack7(m.bytes.data() + 5, out.data(), static_cast<uint16_t>(packed),
          static_cast<uint16_t>(record_size));
  return out;
}

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() : platform(PosixPlatform::Options{dir.path(), dir.path()}), app(platform) {}

  // Scans the default device set (one synth with its daughterboard) after writing
  // `ini` as sorcom.ini, then holds the library lock as an export would.
  void Start(const std::string& ini = "") {
    if (!ini.empty()) dir.Write("sorcom.ini", ini);
    app.InitInstance();
    {
      TaskGuard guard(app.lock());
      FindSynths(app);
    }
    ASSERT_NE(app.Synth(0), nullptr);
    synth = app.Synth(0);
    emu = platform.VirtualMidi().EmulatedSynth(0);
    ASSERT_NE(emu, nullptr);
    emu->ClearLog();
    synth->m_exchangeObserver = [this](const CSynth::Exchange& e) { exchanges.push_back(e); };
    guard = std::make_unique<TaskGuard>(app.lock());
  }

  std::vector<LoggedMessage> MainLog() const {
    std::vector<LoggedMessage> out;
    for (auto& m : emu->Log()) {
      if (m.port == Port::kMain) out.push_back(m);
    }
    return out;
  }

  testing::TempDir dir;
  TickNotingPlatform platform;
  CSorcomApp app;
  CSynth* synth = nullptr;
  sorcom_emu::Synth* emu = nullptr;
  std::vector<CSynth::Exchange> exchanges;
  std::unique_ptr<TaskGuard> guard;
};

// --- The messages.

TEST_F(CommandsTest, EveryCommandSendsItsMessageWithItsModeAndTimeout) {
  Start();
  std::vector<uint8_t> alias = {5, 0, 0x90, 0x01, 0x50, 0x01};
  uint8_t buffer[532] = {};
  uint8_t header[22] = {3, 0, 7, 0};
  struct Case {
    const char* what;
    std::function<void()> run;
    uint8_t command;
    size_t length;
    uint16_t mode;
    bool synth_timeout;  // else 0, which the transaction turns into its 6000 ms
  } cases[] = {
      {"query program", [&] { QueryItem(*synth, 3, 7); }, 1, 38, 1, true},
      {"query keymap", [&] { QueryItem(*synth, 1, 7); }, 1, 34, 1, true},
      {"query sample header", [&] { QueryItem(*synth, 2, 7); }, 1, 59, 1, true},
      {"query header", [&] { QueryHeader(*synth, std::span<uint8_t, 22>(header)); }, 1, 32, 1,
       true},
      {"get program", [&] { GetItem(*synth, 3, 7, buffer, 22); }, 2, 38, 1, true},
      {"get keymap", [&] { GetItem(*synth, 1, 7, buffer, 22); }, 2, 614, 1, true},
      {"get sample header", [&] { GetItem(*synth, 2, 7, buffer, 22); }, 2, 59, 1, true},
      {"delete program", [&] { DeleteItem(*synth, 3, 7); }, 4, 32, 0, false},
      {"delete alias", [&] { DeleteItem(*synth, 5, 7); }, 4, 32, 0, false},
      {"put alias", [&] { PutAlias(*synth, alias.data(), alias.size()); }, 6, 11, 0, true},
      {"delete sample", [&] { DeleteSample(*synth, 400); }, 7, 9, 0, false},
      {"report version", [&] { ReportVersion(*synth); }, 10, 6, 1, true},
      {"report configuration", [&] { ReportConfiguration(*synth); }, 11, 6, 1, true},
      {"report free memory", [&] { ReportFreeMemory(*synth); }, 12, 6, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    emu->ClearLog();
    exchanges.clear();
    c.run();
    const auto log = MainLog();
    ASSERT_EQ(log.size(), 1u);
    const auto& bytes = log[0].bytes;
    ASSERT_EQ(bytes.size(), c.length);
    EXPECT_EQ(bytes[0], 0xF0);
    EXPECT_EQ(bytes[1], 0x07);
    EXPECT_EQ(bytes[2], 0x21);
    EXPECT_EQ(bytes[3], 0x01);
    EXPECT_EQ(bytes[4], c.command);
    EXPECT_EQ(bytes.back(), 0xF7);
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].mode, c.mode);
    EXPECT_EQ(exchanges[0].timeout_ms, c.synth_timeout ? synth->m_nTimeout : 6000);
  }
  EXPECT_EQ(synth->m_nTimeout, 2000);
}

TEST_F(CommandsTest, RequestsCarryKindNumberAndZeros) {
  Start();
  QueryItem(*synth, 2, 0x1A5);
  DeleteItem(*synth, 5, 0x321);
  DeleteSample(*synth, 0x2BC);
  const std::vector<uint8_t> alias = {5, 0, 0x90, 0x01, 0x50, 0x01};
  PutAlias(*synth, alias.data(), alias.size());
  const auto log = MainLog();
  ASSERT_EQ(log.size(), 4u);

  std::vector<uint8_t> query(46, 0);
  query[0] = 2;
  query[2] = 0xA5;
  query[3] = 0x01;
  EXPECT_EQ(RequestOf(log[0], 46), query);
  std::vector<uint8_t> del(22, 0);
  del[0] = 5;
  del[2] = 0x21;
  del[3] = 0x03;
  EXPECT_EQ(RequestOf(log[1], 22), del);
  EXPECT_EQ(RequestOf(log[2], 2), (std::vector<uint8_t>{0xBC, 0x02}));
  EXPECT_EQ(RequestOf(log[3], 4), (std::vector<uint8_t>{0x90, 0x01, 0x50, 0x01}));
  EXPECT_EQ(emu->AliasTarget(0x190), 0x150);
}

TEST_F(CommandsTest, FrameIsRefusedWhenItWouldNotFitTheTransmitBuffer) {
  Start();
  std::vector<uint8_t> record(3583, 0x11);
  // 3582 bytes pack into 4094: with the frame around them exactly 4100.
  EXPECT_EQ(BuildFrame(*synth, 3, record.data(), 3582), 4100);
  EXPECT_EQ(BuildFrame(*synth, 3, record.data(), 3583), 0);
  EXPECT_EQ(BuildFrame(*synth, 3, nullptr, 4), 0);
  EXPECT_EQ(BuildFrame(*synth, 5, record.data(), 6, /*terminated=*/false), 12);
}

// --- Query and get.

TEST_F(CommandsTest, QueryAnswersBlockSizeNoneOrFailure) {
  Start();
  emu->PutRamItem(Record(3, 12, 56, 1));
  EXPECT_EQ(QueryItem(*synth, 3, 12), 78);
  EXPECT_EQ(QueryItem(*synth, 3, 13), kCommandNone);
  EXPECT_EQ(QueryItem(*synth, 1, 12), kCommandNone);

  // A header carrying more than its kind and number: only those two go out.
  uint8_t header[22] = {3, 7, 12, 0, 9, 9, 'n', 'a', 'm', 'e'};
  emu->ClearLog();
  EXPECT_EQ(QueryHeader(*synth, std::span<uint8_t, 22>(header)), 78);
  const auto record = Record(3, 12, 56, 1);
  EXPECT_TRUE(std::equal(header, header + 22, record.begin()));
  const auto query_log = MainLog();
  ASSERT_EQ(query_log.size(), 1u);
  std::vector<uint8_t> selector(22, 0);
  selector[0] = 3;
  selector[2] = 12;
  EXPECT_EQ(RequestOf(query_log[0], 22), selector);

  emu->set_fault(Fault::kSilent);
  synth->m_nTimeout = 20;
  uint8_t untouched[22] = {3, 0, 12, 0, 9, 9};
  EXPECT_EQ(QueryItem(*synth, 3, 12), kCommandFailed);
  EXPECT_EQ(QueryHeader(*synth, std::span<uint8_t, 22>(untouched)), kCommandFailed);
  EXPECT_EQ(untouched[4], 9);
}

TEST_F(CommandsTest, GetUnpacksTheWholeRecord) {
  Start();
  const auto header = Record(2, 400, 24, 3);  // block size 46: 53 packed bytes
  emu->PutRamItem(header);
  std::vector<uint8_t> buffer(46, 0xEE);
  EXPECT_EQ(GetItem(*synth, 2, 400, buffer.data(), 46), 0);
  EXPECT_EQ(buffer, header);
  const auto log = emu->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(RequestOf(log[0], 46)[0], 2);

  emu->ClearLog();
  EXPECT_EQ(GetItem(*synth, 2, 400, nullptr, 46), kCommandNone);
  EXPECT_TRUE(emu->Log().empty());
}

TEST_F(CommandsTest, GetOfMoreThanTheReplyHoldsUnpacksOnlyWhatCameAndFails) {
  Start();
  const auto item = Record(3, 20, 18, 5);  // 40 bytes in the synth
  emu->PutRamItem(item);
  std::vector<uint8_t> buffer(100, 0xEE);
  EXPECT_EQ(GetItem(*synth, 3, 20, buffer.data(), 100), kCommandFailed);
  EXPECT_TRUE(std::equal(item.begin(), item.end(), buffer.begin()));
  EXPECT_TRUE(std::all_of(buffer.begin() + 40, buffer.end(), [](uint8_t b) { return b == 0xEE; }));

  // An item larger than any reply: the transport keeps the first 4100 bytes of the reply;
  // the 4095 packed bytes after its frame header give 3583 bytes, and nothing is read
  // beyond the buffer.
  const auto big = Record(3, 21, 4000 - 22, 9);
  emu->PutRamItem(big);
  std::vector<uint8_t> large(4000, 0xEE);
  EXPECT_EQ(GetItem(*synth, 3, 21, large.data(), 4000), kCommandFailed);
  EXPECT_EQ(synth->m_nReceived, 4100u);
  EXPECT_TRUE(std::equal(big.begin(), big.begin() + 3583, large.begin()));
  EXPECT_EQ(large[3583], 0xEE);
}

// --- Comparison and put.

TEST_F(CommandsTest, SameInSynthIgnoresReservedByteAndNumberOnly) {
  Start();
  const auto item = Record(3, 30, 56, 2);
  emu->PutRamItem(item);
  auto same = item;
  same[1] = 0x55;
  EXPECT_TRUE(IsSameInSynth(*synth, same.data(), same.size(), 30));
  // Compared with the synth's program 30 under another record number: still the same.
  auto renumbered = item;
  renumbered[2] = 99;
  EXPECT_TRUE(IsSameInSynth(*synth, renumbered.data(), renumbered.size(), 30));
  // Equal in its first bytes to a longer synth item.
  EXPECT_TRUE(IsSameInSynth(*synth, item.data(), 50, 30));
  auto changed = item;
  changed[60] ^= 1;
  EXPECT_FALSE(IsSameInSynth(*synth, changed.data(), changed.size(), 30));
  EXPECT_FALSE(IsSameInSynth(*synth, item.data(), item.size(), 31));  // none there
  auto keymap = item;
  keymap[0] = 1;
  EXPECT_FALSE(IsSameInSynth(*synth, keymap.data(), keymap.size(), 30));
}

TEST_F(CommandsTest, RecordsOfOtherKindsAreDifferentWithoutAnExchange) {
  Start();
  for (uint8_t kind : {0, 4, 5, 7, 255}) {
    auto record = Record(kind, 1, 10, 0);
    EXPECT_FALSE(IsSameInSynth(*synth, record.data(), record.size(), 1)) << int(kind);
  }
  EXPECT_TRUE(emu->Log().empty());
}

TEST_F(CommandsTest, PutSkipsAnIdenticalItemAndSendsADifferentOne) {
  Start();
  const auto program = Record(3, 40, 56, 4);  // 78 bytes: 90 packed, 96 in all
  auto stored = program;
  stored[1] = 1;
  emu->PutRamItem(stored);
  EXPECT_EQ(PutItem(*synth, program.data(), program.size()), 1);
  auto log = MainLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].bytes[4], 2);  // only the comparison's get

  emu->ClearLog();
  auto changed = program;
  changed[70] = 0x42;
  EXPECT_EQ(PutItem(*synth, changed.data(), changed.size()), 1);
  log = MainLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].bytes[4], 2);
  EXPECT_EQ(log[1].bytes[4], 3);
  EXPECT_EQ(log[1].bytes.size(), 96u);
  EXPECT_EQ(RequestOf(log[1], 78), changed);
  EXPECT_EQ(emu->FindItem(3, 40), changed);
}

TEST_F(CommandsTest, RefusedPutIsAFailure) {
  Start();
  emu->set_fault(Fault::kRefusePuts);
  const auto program = Record(3, 41, 56, 4);
  EXPECT_EQ(PutItem(*synth, program.data(), program.size()), 0);
  EXPECT_FALSE(emu->FindItem(3, 41).has_value());
  const std::vector<uint8_t> alias = {5, 0, 0x90, 0x01, 0x50, 0x01};
  EXPECT_EQ(PutAlias(*synth, alias.data(), alias.size()), 0);
}

TEST_F(CommandsTest, RecordsThatCannotBeSentAreRefusedBeforeAnything) {
  Start();
  const auto too_long = Record(3, 42, 3583 - 22, 1);
  EXPECT_EQ(PutItem(*synth, too_long.data(), too_long.size()), 0);
  const auto header_only = Record(3, 42, 0, 1);
  EXPECT_EQ(PutItem(*synth, header_only.data(), 21), 0);  // shorter than an item header
  EXPECT_EQ(PutItem(*synth, nullptr, 40), 0);
  const std::vector<uint8_t> short_alias = {5, 0, 1, 0, 2};
  EXPECT_EQ(PutAlias(*synth, short_alias.data(), short_alias.size()), 0);
  EXPECT_TRUE(emu->Log().empty());

  // The largest record that fits goes out as one 4100-byte message.
  const auto largest = Record(3, 43, 3582 - 22, 1);
  EXPECT_EQ(PutItem(*synth, largest.data(), largest.size()), 1);
  const auto log = MainLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].bytes.size(), 4100u);
}

TEST_F(CommandsTest, RecordClaimingMoreThanItsLengthIsReadOnlyToItsLength) {
  Start();
  // The header claims 200 data bytes; the block given is 40 bytes long (and nothing past
  // it is readable, which the sanitizer checks).
  auto claims_more = Record(3, 44, 18, 6);
  EncodeFixed16(claims_more.data() + 4, 200);
  const std::unique_ptr<uint8_t[]> exact(new uint8_t[40]);
  std::memcpy(exact.get(), claims_more.data(), 40);
  EXPECT_FALSE(IsSameInSynth(*synth, exact.get(), 40, 44));
  // A put of it would carry fewer bytes than its header claims: refused unsent.
  emu->ClearLog();
  EXPECT_EQ(PutItem(*synth, exact.get(), 40), 0);
  EXPECT_TRUE(MainLog().empty());

  // A block longer than its record: only the record (data length + 22) goes out.
  auto longer = Record(3, 45, 18, 6);
  const auto record = longer;
  longer.resize(60, 0xAB);
  emu->ClearLog();
  EXPECT_NE(PutItem(*synth, longer.data(), 60), 0);
  const auto log = MainLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].bytes.size(), 6u + 40 + 6);
  EXPECT_EQ(RequestOf(log[1], 40), record);
  EXPECT_EQ(emu->FindItem(3, 45), record);
}

// --- Finders.

TEST_F(CommandsTest, FindersReturnTheFirstFreeNumberFromTheirStart) {
  Start();
  emu->PutRamItem(Record(1, 130, 2, 0));
  emu->PutRamItem(Record(1, 131, 2, 0));
  emu->PutRamItem(Record(1, 133, 2, 0));
  emu->PutRamItem(Record(2, 330, 24, 0));
  emu->PutRamItem(Record(1, 100, 2, 0));  // below the start: never asked
  EXPECT_EQ(FindUnusedKeymapNumber(*synth), 132);
  auto log = MainLog();
  ASSERT_EQ(log.size(), 3u);
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].bytes.size(), 38u);  // a 28-byte selector
    const auto selector = RequestOf(log[i], 28);
    EXPECT_EQ(selector[0], 1);
    EXPECT_EQ(DecodeFixed16(selector.data() + 2), 130 + i);
  }
  emu->ClearLog();
  EXPECT_EQ(FindUnusedSampleHeaderNumber(*synth), 331);
  log = MainLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].bytes.size(), 59u);
  EXPECT_EQ(RequestOf(log[1], 46)[0], 2);
}

TEST_F(CommandsTest, FindersTryEveryNumberOfASilentSynth) {
  Start("[Timeouts]\nDMQ Pro Main Synth Out 1=2\n");
  ASSERT_EQ(synth->m_nTimeout, 2);
  emu->set_fault(Fault::kSilent);
  struct Case {
    const char* what;
    std::function<int16_t()> find;
    uint16_t first;
    size_t tried;
  } cases[] = {
      {"keymaps", [&] { return FindUnusedKeymapNumber(*synth); }, 130, 382},
      {"sample headers", [&] { return FindUnusedSampleHeaderNumber(*synth); }, 330, 182},
  };
  size_t checks = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    emu->ClearLog();
    EXPECT_EQ(c.find(), -1);
    // The queries, less the one check the first timeout of a silent synth sends.
    std::vector<LoggedMessage> log;
    for (const LoggedMessage& m : MainLog()) {
      if (m.bytes.size() > 4 && m.bytes[4] == kCommandQueryItem) {
        log.push_back(m);
      } else {
        ++checks;
      }
    }
    ASSERT_EQ(log.size(), c.tried);
    const size_t selector = log[0].bytes.size() == 38 ? 28 : 46;
    EXPECT_EQ(DecodeFixed16(RequestOf(log.front(), selector).data() + 2), c.first);
    EXPECT_EQ(DecodeFixed16(RequestOf(log.back(), selector).data() + 2), c.first + c.tried - 1);
  }
  EXPECT_EQ(checks, 1u);
  // With the raised limit the sample-header search runs to 1023.
  app.values.RaiseSampleHeaderLimit();
  emu->ClearLog();
  EXPECT_EQ(FindUnusedSampleHeaderNumber(*synth), -1);
  EXPECT_EQ(MainLog().size(), 694u);
}

// --- Reports.

TEST_F(CommandsTest, ReportsHandOutWhatTheSynthReports) {
  Start();
  emu->set_version({0x02, 0x01, 0x33, 0x44, 0x55, 0x66});
  emu->set_configuration(0x12345678, 0x9ABCDEF0);
  emu->set_memory_sizes(300000, 5000000);
  const auto version = ReportVersion(*synth);
  EXPECT_EQ(version, (std::array<uint8_t, 6>{0x02, 0x01, 0x33, 0x44, 0x55, 0x66}));
  EXPECT_EQ(synth->m_version, version);
  const ReportPair configuration = ReportConfiguration(*synth);
  EXPECT_EQ(configuration.first, 0x12345678u);
  EXPECT_EQ(configuration.second, 0x9ABCDEF0u);
  const ReportPair free_memory = ReportFreeMemory(*synth);
  EXPECT_EQ(free_memory.first, emu->free_patch_memory());
  EXPECT_EQ(free_memory.second, 5000000u);
  EXPECT_EQ(free_memory.first, 300000u);
}

// The pause after a report lets other clients in; one that asks the same synth again
// (and gets nothing, the synth having gone silent) must not change the answer the first
// caller receives.
TEST_F(CommandsTest, EachReportAnswersItsOwnRequestWhateverRunsInItsPause) {
  Start("[Sorcom]\nPatch Delay=50\n[Timeouts]\nDMQ Pro Main Synth Out 1=100\n");
  emu->set_version({0x02, 0x01, 0x33, 0x44, 0x55, 0x66});
  emu->set_configuration(0x12345678, 0x9ABCDEF0);
  struct Case {
    const char* what;
    std::function<std::array<uint32_t, 2>()> report;
    std::array<uint32_t, 2> expected;
  } cases[] = {
      {"version",
       [&] {
         const auto v = ReportVersion(*synth);
         return std::array<uint32_t, 2>{DecodeFixed32(v.data()), DecodeFixed16(v.data() + 4)};
       },
       {0x44330102, 0x6655}},
      {"configuration",
       [&] {
         const ReportPair r = ReportConfiguration(*synth);
         return std::array<uint32_t, 2>{r.first, r.second};
       },
       {0x12345678, 0x9ABCDEF0}},
  };
  for (const Case& c : cases) {
    emu->set_fault(Fault::kNone);
    const size_t before = emu->Log().size();
    std::array<uint32_t, 2> inner{1, 1};
    platform.AtTickAfter(before + 1, [&] {
      emu->set_fault(Fault::kSilent);
      inner = c.report();
    });
    EXPECT_EQ(c.report(), c.expected) << c.what;
    EXPECT_EQ(inner, (std::array<uint32_t, 2>{0, 0})) << c.what << ": the silent synth's answer";
  }
}

TEST_F(CommandsTest, ConfigurationAbove100000RaisesTheLimitForGood) {
  Start();
  struct Case {
    uint32_t first;
    uint16_t limit;
  } cases[] = {{0, 512}, {100000, 512}, {100001, 1024}, {5, 1024}, {100000, 1024}};
  for (const auto& c : cases) {
    emu->set_configuration(c.first, 0);
    EXPECT_EQ(ReportConfigurationAndLimit(*synth).first, c.first);
    EXPECT_EQ(app.values.sample_header_limit, c.limit) << c.first;
  }
}

TEST_F(CommandsTest, SilentSynthGivesZeroReportsAndLeavesTheLimit) {
  Start();
  emu->set_configuration(0x80000, 7);
  emu->set_fault(Fault::kSilent);
  synth->m_nTimeout = 20;
  synth->m_version = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(ReportVersion(*synth), (std::array<uint8_t, 6>{}));
  EXPECT_EQ(synth->m_version, (std::array<uint8_t, 6>{}));
  const ReportPair configuration = ReportConfigurationAndLimit(*synth);
  EXPECT_EQ(configuration.first, 0u);
  EXPECT_EQ(configuration.second, 0u);
  EXPECT_EQ(app.values.sample_header_limit, 512);
  EXPECT_EQ(ReportFreeMemory(*synth).first, 0u);
}

// --- Faulty replies.

TEST_F(CommandsTest, GarbledAndShortRepliesAreFailedExchanges) {
  Start();
  const auto item = Record(3, 50, 56, 8);
  emu->PutRamItem(item);
  emu->set_configuration(0x80000, 7);
  // A garbled reply carries another command byte: it answers nothing and is dropped, so
  // its exchange runs into the (short) timeout.
  synth->m_nTimeout = 10;
  for (Fault fault : {Fault::kGarbledReply, Fault::kShortReply}) {
    SCOPED_TRACE(fault == Fault::kGarbledReply ? "garbled" : "short");
    emu->set_fault(fault);
    EXPECT_EQ(QueryItem(*synth, 3, 50), kCommandFailed);
    std::vector<uint8_t> buffer(78, 0);
    EXPECT_EQ(GetItem(*synth, 3, 50, buffer.data(), 78), kCommandFailed);
    EXPECT_FALSE(IsSameInSynth(*synth, item.data(), item.size(), 50));
    EXPECT_EQ(ReportVersion(*synth), (std::array<uint8_t, 6>{}));
    EXPECT_EQ(ReportConfigurationAndLimit(*synth).first, 0u);
    EXPECT_EQ(app.values.sample_header_limit, 512);
    // Every number looks occupied.
    EXPECT_EQ(FindUnusedKeymapNumber(*synth), -1);
  }
  // A short reply still gives the part of the record that came, and only that.
  emu->set_fault(Fault::kShortReply);
  std::vector<uint8_t> buffer(78, 0xEE);
  EXPECT_EQ(GetItem(*synth, 3, 50, buffer.data(), 78), kCommandFailed);
  EXPECT_TRUE(std::equal(item.begin(), item.begin() + 30, buffer.begin()));
  EXPECT_EQ(buffer[77], 0xEE);
}

// --- Pauses.

// The messages and pauses of `run` as a string: one letter per message (its command:
// Q query, G get, P put, A alias, D delete, S delete sample, R report) and "." for each
// stretch of clock reads (a pause) between or after them.
std::string Sequence(const std::vector<LoggedMessage>& log,
                     const std::vector<TickNotingPlatform::Read>& reads) {
  auto letter = [](uint8_t command) {
    switch (command) {
      case 1:
        return 'Q';
      case 2:
        return 'G';
      case 3:
        return 'P';
      case 4:
        return 'D';
      case 6:
        return 'A';
      case 7:
        return 'S';
      default:
        return 'R';
    }
  };
  std::string out;
  size_t r = 0;
  for (size_t i = 0; i <= log.size(); ++i) {
    bool paused = false;
    while (r < reads.size() && reads[r].messages == i) {
      paused = true;
      ++r;
    }
    if (paused) out += '.';
    if (i < log.size()) out += letter(log[i].bytes[4]);
  }
  return out;
}

// How far the clock moved during each pause: the last tick it read minus the first.
std::vector<uint32_t> PauseSpans(const std::vector<TickNotingPlatform::Read>& reads) {
  std::vector<uint32_t> spans;
  for (size_t r = 0; r < reads.size();) {
    size_t end = r;
    while (end + 1 < reads.size() && reads[end + 1].messages == reads[r].messages) ++end;
    spans.push_back(reads[end].tick - reads[r].tick);
    r = end + 1;
  }
  return spans;
}

TEST_F(CommandsTest, PatchDelayPausesFollowReportsPutsAndAliasesAndPrecedePuts) {
  Start("[Sorcom]\nPatch Delay=50\n");
  ASSERT_EQ(app.values.patch_delay, 50);
  const auto program = Record(3, 60, 56, 4);
  const std::vector<uint8_t> alias = {5, 0, 0x90, 0x01, 0x50, 0x01};
  uint8_t buffer[78];
  struct Case {
    const char* expected;
    std::function<void()> run;
  } cases[] = {
      {"R.", [&] { ReportVersion(*synth); }},
      {"R.", [&] { ReportConfiguration(*synth); }},
      {"R.", [&] { ReportFreeMemory(*synth); }},
      {"G.P.", [&] { PutItem(*synth, program.data(), program.size()); }},
      {"G", [&] { PutItem(*synth, program.data(), program.size()); }},  // now the same
      {"A.", [&] { PutAlias(*synth, alias.data(), alias.size()); }},
      {"Q", [&] { QueryItem(*synth, 3, 60); }},
      {"G", [&] { GetItem(*synth, 3, 60, buffer, 78); }},
      {"D", [&] { DeleteItem(*synth, 3, 60); }},
      {"SD", [&] { DeleteSampleAndHeader(*synth, 400); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    emu->ClearLog();
    // The clock moves 25 ms a read: a pause of 50 ms lasts until it has read more than
    // 50 ms past its start, a shorter pause stops at its first or second read.
    platform.StartNoting(25);
    c.run();
    const auto reads = platform.reads();
    EXPECT_EQ(Sequence(emu->Log(), reads), c.expected);
    for (uint32_t span : PauseSpans(reads)) EXPECT_GT(span, 50u);
  }
}

// --- The report exports with a bad index (the library instance has at most four synths).

TEST(SynthReportExports, BadIndexGivesZerosAndNullOutputsAreLeftAlone) {
  for (int16_t index : {int16_t{-1}, int16_t{4}, int16_t{100}}) {
    const SorcomVersionInfo info = SORCOMREPORTVERSIONINFO(index);
    for (uint8_t b : info.bytes) EXPECT_EQ(b, 0);
    uint32_t first = 7, second = 8;
    EXPECT_EQ(SORCOMREPORTCONFIGURATION(index, &first, &second), 0);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    first = 7, second = 8;
    EXPECT_EQ(SORCOMREPORTFREEMEMORY(index, &first, &second), 0);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(SORCOMREPORTCONFIGURATION(index, nullptr, nullptr), 0);
    EXPECT_EQ(SORCOMREPORTFREEMEMORY(index, nullptr, &second), 0);
  }
}

}  // namespace
}  // namespace sorcom
