// The full read and the check of a synth bank against an emulated synth: the queries and
// gets as they reached the synth, what the bank holds afterwards, the status texts and
// progress values in their order, the wait cursor, the halt, a synth that stops
// answering, and another client changing the bank while the read lets it in.
#include "bankfile/bank_from_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bank/item_record.h"
#include "emulator/reply.h"
#include "emulator/synth.h"
#include "frame/app.h"
#include "frame/notify.h"
#include "platform/posix_platform.h"
#include "platform/task_lock.h"
#include "support/frame_fixture.h"
#include "support/temp_dir.h"
#include "synth/discovery.h"
#include "synth/pack7.h"
#include "synth/synth.h"

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

class CursorPlatform : public PosixPlatform {
 public:
  using PosixPlatform::PosixPlatform;
  void SetWaitCursor(bool on) override { cursor.push_back(on); }
  std::vector<bool> cursor;
};

Bytes Item(uint8_t kind, uint16_t number, size_t data_length, uint8_t seed,
           const char* name = "item") {
  Bytes data(data_length);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed + 5 * i);
  return MakeItemRecord(kind, number, name, data);
}

// One request as the synth received it: command, selector kind and number, length.
struct Request {
  uint8_t command;
  uint8_t kind;
  uint16_t number;
  size_t length;
  bool operator==(const Request&) const = default;
};

class BankFromSynthTest : public ::testing::Test {
 protected:
  BankFromSynthTest()
      : platform(PosixPlatform::Options{dir.path(), dir.path()}),
        app(std::make_unique<CSorcomApp>(platform)) {
    app->InitInstance();
    platform.VirtualMidi().ClearDevices();
    emu_id = platform.VirtualMidi().AddSynth();
    platform.VirtualMidi().AddOutput("DMQ Pro Main Synth Out 1", emu_id, kVirtualPortMain, 0);
    platform.VirtualMidi().AddInput("DMQ Pro Main Synth In 1", emu_id, 0);
    window = std::make_unique<testing::RecordingWindow>(platform);
    progress_message = platform.RegisterWindowMessage(kProgressMessageName);
    TaskGuard guard(app->lock());
    FindSynths(*app);
    app->SetOwner(1, window->handle());
    platform.SetMessagePump(&BankFromSynthTest::Pump, this);
  }

  sorcom_emu::Synth& emu() { return *platform.VirtualMidi().EmulatedSynth(emu_id); }
  CSynth& synth() { return *app->Synth(0); }
  CBank& bank() { return synth().m_bank; }

  void Run(int16_t (*operation)(CSorcomApp&, int16_t)) {
    emu().ClearLog();
    window->messages.clear();
    platform.cursor.clear();
    TaskGuard guard(app->lock());
    EXPECT_EQ(operation(*app, 0), 1);
  }

  std::vector<Request> Requests() {
    std::vector<Request> out;
    for (const auto& m : emu().Log()) {
      if (m.is_short || m.bytes.size() < 10) continue;
      uint8_t selector[4] = {};
      Unpack7(m.bytes.data() + 5, selector, 5, 4);
      out.push_back({m.bytes[4], selector[0],
                     static_cast<uint16_t>(selector[2] | (selector[3] << 8)), m.bytes.size()});
    }
    return out;
  }
  std::vector<Request> Gets() {
    std::vector<Request> gets;
    for (const Request& r : Requests()) {
      if (r.command == 2) gets.push_back(r);
    }
    return gets;
  }
  std::vector<std::string> Statuses() const {
    std::vector<std::string> texts;
    for (const auto& m : window->messages) {
      if (m.message == window->status_message) texts.push_back(m.text);
    }
    return texts;
  }
  std::vector<int> Progress() const {
    std::vector<int> values;
    for (const auto& m : window->messages) {
      if (m.message == progress_message) values.push_back(m.wparam);
    }
    return values;
  }
  Bytes Slot(const SlotTable& t, int slot) {
    return t.IsOccupied(slot) ? Bytes(t.BlockOf(slot), t.BlockOf(slot) + t.SizeOf(slot)) : Bytes{};
  }
  void Put(SlotTable& t, const Bytes& record) {
    t.StoreCopy(ItemRecordView{record.data(), record.size()}.number().value(), record.data(),
                record.size());
  }

  static void Pump(void* user) {
    auto* self = static_cast<BankFromSynthTest*>(user);
    ++self->pumps;
    if (self->on_pump) self->on_pump(self->pumps);
  }
  // Sets the halt request once the synth has been sent `n` messages.
  void HaltAfterExchange(size_t n) {
    synth().m_exchangeObserver = [this, n, count = size_t{0}](const CSynth::Exchange&) mutable {
      if (++count == n) app->m_bHalt = 1;
    };
  }

  testing::TempDir dir;
  CursorPlatform platform;
  std::unique_ptr<CSorcomApp> app;
  std::unique_ptr<testing::RecordingWindow> window;
  uint16_t progress_message = 0;
  int emu_id = 0;
  int pumps = 0;
  std::function<void(int)> on_pump;
};

TEST_F(BankFromSynthTest, FullReadAsksEverySlotInOrderAndReportsProgress) {
  Run(ReadBankFromSynth);
  // Every slot once, programs, keymaps, then the 512 sample headers, each asked with its
  // own selector size (28, 24, 46 bytes: messages of 38, 34 and 59 bytes).
  std::vector<Request> expected;
  for (int i = 0; i < 512; ++i) expected.push_back({1, 3, static_cast<uint16_t>(i), 38});
  for (int i = 0; i < 512; ++i) expected.push_back({1, 1, static_cast<uint16_t>(i), 34});
  for (int i = 0; i < 512; ++i) expected.push_back({1, 2, static_cast<uint16_t>(i), 59});
  EXPECT_EQ(Requests(), expected);
  EXPECT_EQ(pumps, 1536);
  EXPECT_EQ(platform.cursor, (std::vector<bool>{true, false}));

  // Status every 30 slots and at each phase change; progress every 30 slots, then 100.
  const char* texts[] = {"Getting programs from Sorvello 1", "Getting keymaps from Sorvello 1",
                         "Getting samples from Sorvello 1"};
  auto status = [&](int phase, int counter) {
    const int percent = static_cast<int>(std::lround(counter * 100.0 / 1536));
    return std::string(texts[phase]) + " (" + std::to_string(percent) + "%) ...";
  };
  std::vector<std::string> statuses{status(0, 0)};
  std::vector<int> progress;
  for (int phase = 0; phase < 3; ++phase) {
    for (int slot = 0; slot < 512; slot += 30) {
      const int counter = phase * 512 + slot + 1;
      statuses.push_back(status(phase, counter));
      const int percent = static_cast<int>(std::lround(counter * 100.0 / 1536));
      if (progress.empty() || progress.back() != percent) progress.push_back(percent);
    }
    if (phase < 2) statuses.push_back(status(phase + 1, (phase + 1) * 512));
  }
  // Slot 510 of the last phase already made 100 %; the final 100 % is not sent again.
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(Statuses(), statuses);
  EXPECT_EQ(Statuses()[19], "Getting keymaps from Sorvello 1 (33%) ...");
  EXPECT_EQ(Progress(), progress);
}

TEST_F(BankFromSynthTest, FullReadMirrorsTheSynthAndLeavesAliasesAndSampleRecords) {
  const Bytes program = Item(3, 5, 56, 1), keymap = Item(1, 3, 40, 2), header = Item(2, 400, 24, 3);
  emu().PutRamItem(program);
  emu().PutRamItem(keymap);
  emu().PutRamItem(header);
  Put(bank().programs(), Item(3, 5, 10, 9));  // replaced by the synth's program 5
  Put(bank().programs(), Item(3, 9, 10, 9));  // the synth has none: removed
  bank().AddAlias(401, 400);
  bank().AddSampleRecord("piano.wav", 400, 1);
  Run(ReadBankFromSynth);
  EXPECT_EQ(Slot(bank().programs(), 5), program);
  EXPECT_EQ(Slot(bank().keymaps(), 3), keymap);
  EXPECT_EQ(Slot(bank().sample_headers(), 400), header);
  EXPECT_EQ(bank().NumPrograms(), 1);
  EXPECT_EQ(bank().NumKeymaps(), 1);
  EXPECT_EQ(bank().NumSampleHeaders(), 1);
  EXPECT_EQ(bank().NumAliases(), 1);
  EXPECT_EQ(bank().NumSampleRecords(), 1);
  // Whole items are fetched only where the synth has one, with the get selectors.
  EXPECT_EQ(Gets(), (std::vector<Request>{{2, 3, 5, 38}, {2, 1, 3, 614}, {2, 2, 400, 59}}));
}

TEST_F(BankFromSynthTest, CheckFetchesOnlyItemsWhoseSizeOrNameDiffer) {
  const Bytes same = Item(3, 1, 30, 1), renamed = Item(3, 2, 30, 2, "new name"),
              resized = Item(3, 3, 40, 3), added = Item(3, 6, 30, 4), keymap = Item(1, 0, 20, 5);
  for (const Bytes& r : {same, renamed, resized, added, keymap}) emu().PutRamItem(r);
  Bytes same_other_data = same;
  same_other_data.back() ^= 0xFF;
  Put(bank().programs(), same_other_data);
  Put(bank().programs(), Item(3, 2, 30, 2, "new namf"));
  Put(bank().programs(), Item(3, 3, 30, 3));
  Put(bank().keymaps(), keymap);
  Put(bank().keymaps(), Item(1, 7, 20, 6));  // the synth no longer has it
  Run(SyncBankWithSynth);
  EXPECT_EQ(Slot(bank().programs(), 1), same_other_data) << "same size and name: untouched";
  EXPECT_EQ(Slot(bank().programs(), 2), renamed);
  EXPECT_EQ(Slot(bank().programs(), 3), resized);
  EXPECT_EQ(Slot(bank().programs(), 6), added);
  EXPECT_EQ(bank().NumPrograms(), 4);
  EXPECT_EQ(bank().NumKeymaps(), 1);
  EXPECT_FALSE(bank().keymaps().IsOccupied(7));
  EXPECT_EQ(Gets(), (std::vector<Request>{{2, 3, 2, 38}, {2, 3, 3, 38}, {2, 3, 6, 38}}));
  EXPECT_EQ(Requests().size(), 1536u + 3u);
  EXPECT_EQ(Progress().back(), 100);
  EXPECT_EQ(platform.cursor, (std::vector<bool>{true, false}));
}

TEST_F(BankFromSynthTest, HaltEndsEitherOperationAfterTheSlotInHand) {
  for (auto* operation : {ReadBankFromSynth, SyncBankWithSynth}) {
    app->m_bHalt = 0;
    // Keymap slot 40 is the 553rd slot asked for.
    HaltAfterExchange(512 + 41);
    Run(operation);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 553u);
    EXPECT_EQ(requests.back(), (Request{1, 1, 40, 34}));
    EXPECT_TRUE(Progress().empty() || Progress().back() != 100);
    EXPECT_EQ(platform.cursor, (std::vector<bool>{true, false}));
    synth().m_exchangeObserver = nullptr;
  }
  // A halt already pending: the full read shows the cursor and stops before the first
  // slot; the check returns at once.
  Run(ReadBankFromSynth);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(platform.cursor, (std::vector<bool>{true, false}));
  Run(SyncBankWithSynth);
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(platform.cursor.empty());
  EXPECT_TRUE(window->messages.empty());
}

TEST_F(BankFromSynthTest, FailedExchangesLeaveSlotsAsTheyWere) {
  const Bytes program = Item(3, 2, 30, 1), other = Item(3, 6, 20, 2);
  emu().PutRamItem(Item(3, 6, 24, 3));  // what a sound synth would have answered
  struct Case {
    const char* what;
    sorcom_emu::Fault fault;
  } cases[] = {{"silent", sorcom_emu::Fault::kSilent},
               {"short replies", sorcom_emu::Fault::kShortReply},
               {"garbled replies", sorcom_emu::Fault::kGarbledReply}};
  synth().m_nTimeout = 10;
  for (const Case& c : cases) {
    for (auto* operation : {ReadBankFromSynth, SyncBankWithSynth}) {
      SCOPED_TRACE(c.what);
      Put(bank().programs(), program);
      Put(bank().programs(), other);
      emu().set_fault(c.fault);
      app->m_bHalt = 0;
      HaltAfterExchange(8);  // past both, so the timeouts stay few
      Run(operation);
      EXPECT_EQ(Requests().size(), 8u);
      EXPECT_EQ(Slot(bank().programs(), 2), program);
      EXPECT_EQ(Slot(bank().programs(), 6), other);
      EXPECT_TRUE(Gets().empty());
    }
  }
}

// The synth answers the first 40 requests, then leaves `silent` requests unanswered and
// answers again (the first answer after a silence may still be taken for a late one and
// dropped). Ten unanswered in a row mean it has stopped answering: the operation ends and
// the bank holds nothing from the first unanswered slot on; fewer are lost requests, each
// slot left as it was, and the operation goes on to the end.
TEST_F(BankFromSynthTest, TenUnansweredRequestsInARowEndEitherOperation) {
  struct Case {
    int silent;
    bool ends;
  } cases[] = {{8, false}, {10, true}, {400, true}};
  const Bytes early = Item(3, 5, 30, 1), late = Item(3, 45, 30, 2), keymap = Item(1, 7, 20, 3);
  synth().m_nTimeout = 10;
  for (const Case& c : cases) {
    for (auto* operation : {ReadBankFromSynth, SyncBankWithSynth}) {
      SCOPED_TRACE(c.silent);
      emu().ClearMemory();
      for (const Bytes& r : {early, late, keymap}) emu().PutRamItem(r);
      bank().Clear();
      for (const Bytes& r : {early, late}) Put(bank().programs(), r);
      Put(bank().keymaps(), keymap);
      emu().set_fault(sorcom_emu::Fault::kNone);
      app->m_bHalt = 0;
      synth().m_exchangeObserver = [&, count = 0](const CSynth::Exchange&) mutable {
        ++count;
        if (count == 41) emu().set_fault(sorcom_emu::Fault::kSilent);
        if (count == 41 + c.silent) emu().set_fault(sorcom_emu::Fault::kNone);
      };
      Run(operation);
      EXPECT_EQ(Slot(bank().programs(), 5), early) << "answered before the silence";
      if (c.ends) {
        EXPECT_EQ(Requests().size(), 40u + 10u) << "ends at the tenth unanswered request";
        EXPECT_TRUE(Progress().empty() || Progress().back() != 100);
        EXPECT_EQ(bank().NumPrograms(), 1);
        EXPECT_EQ(bank().NumKeymaps(), 0) << "nothing claimed past the silence";
      } else {
        // The full read also fetched program 5 and keymap 7; program 45's query was lost.
        EXPECT_EQ(Requests().size(), 1536u + (operation == ReadBankFromSynth ? 2u : 0u));
        EXPECT_EQ(Progress().back(), 100);
        EXPECT_EQ(Slot(bank().programs(), 45), late) << "a lost request leaves its slot";
        EXPECT_EQ(Slot(bank().keymaps(), 7), keymap);
      }
      EXPECT_EQ(platform.cursor, (std::vector<bool>{true, false}));
    }
  }
  synth().m_exchangeObserver = nullptr;
}

TEST_F(BankFromSynthTest, AnOversizedItemCountsAsAFailedExchange) {
  // The synth's program 7 claims more than a bank slot can hold.
  emu().PutRamItem(Item(3, 7, 40000, 1));
  const Bytes old = Item(3, 7, 30, 2);
  for (auto* operation : {ReadBankFromSynth, SyncBankWithSynth}) {
    Put(bank().programs(), old);
    Run(operation);
    EXPECT_EQ(Slot(bank().programs(), 7), old);
    EXPECT_TRUE(Gets().empty());
  }
}

TEST_F(BankFromSynthTest, AChangedItemReplacesTheOldOneOnlyOnceItsGetSucceeded) {
  // The synth's program 4 differs in size from the bank's, so both operations fetch it.
  // Right before the get goes out, the synth changes: it falls silent, or its program 4
  // grows so that the record fetched disagrees with the size the query answered.
  const Bytes old = Item(3, 4, 30, 1);
  struct Case {
    const char* what;
    std::function<void()> before_get;
  } cases[] = {
      {"silent for the get", [&] { emu().set_fault(sorcom_emu::Fault::kSilent); }},
      {"grown after the query", [&] { emu().PutRamItem(Item(3, 4, 80, 3)); }},
  };
  // Long enough for the queries' replies on a loaded machine; short for the silent get.
  synth().m_nTimeout = 300;
  for (const Case& c : cases) {
    for (auto* operation : {ReadBankFromSynth, SyncBankWithSynth}) {
      SCOPED_TRACE(c.what);
      emu().set_fault(sorcom_emu::Fault::kNone);
      emu().PutRamItem(Item(3, 4, 40, 2));
      Put(bank().programs(), old);
      app->m_bHalt = 0;
      synth().m_exchangeObserver = [&, count = 0](const CSynth::Exchange&) mutable {
        ++count;
        if (synth().m_pTransmit[4] == 2) c.before_get();
        if (count == 8) app->m_bHalt = 1;
      };
      Run(operation);
      EXPECT_EQ(Gets(), (std::vector<Request>{{2, 3, 4, 38}}));
      EXPECT_EQ(Slot(bank().programs(), 4), old);
      EXPECT_EQ(bank().NumPrograms(), 1);
    }
  }
  synth().m_exchangeObserver = nullptr;
}

TEST_F(BankFromSynthTest, AnotherClientMayChangeTheBankWhileTheReadPumps) {
  for (int i = 0; i < 20; ++i) emu().PutRamItem(Item(3, static_cast<uint16_t>(i), 30, 1));
  emu().PutRamItem(Item(3, 300, 30, 2));
  // During the pump after slot 10 another client empties the bank and stores its own
  // program 300, which the read then replaces with the synth's.
  on_pump = [&](int n) {
    if (n != 11) return;
    TaskGuard guard(app->lock());
    bank().Clear();
    Put(bank().programs(), Item(3, 300, 50, 9));
  };
  Run(ReadBankFromSynth);
  EXPECT_EQ(bank().NumPrograms(), 10);  // 11 to 19, and 300
  EXPECT_FALSE(bank().programs().IsOccupied(10));
  EXPECT_TRUE(bank().programs().IsOccupied(11));
  EXPECT_EQ(Slot(bank().programs(), 300), Item(3, 300, 30, 2));
}

}  // namespace
}  // namespace sorcom
