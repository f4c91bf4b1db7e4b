// The SysEx exchange of one synth and the canned blocks, checked against the emulated
// synth: what reached it, and what came back into the receive buffer.
#include "synth/transact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "resources/sysex_strings.h"
#include "support/item_records.h"
#include "synth/commands.h"
#include "synth/pack7.h"
#include "synth/synth_fixture.h"

namespace sorcom {
namespace {

using testing::SynthFixture;

constexpr std::array<uint8_t, 6> kVersionRequest = {0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7};

// Watches one scanned synth from both ends: `handed` records each exchange as it is passed on for
// sending, and the emulator's log shows what arrived. A refused request must appear in neither.
class SynthExchange : public SynthFixture {
 protected:
  void SetUp() override {
    emu_id = AddSynth("1");
    Scan();
    ASSERT_EQ(app->m_nSynths, 1);
    s = &synth(0);
    // The observer is set and the log cleared after Scan, so `handed` and the log both start empty
    // and a test can expect exact counts.
    s->m_exchangeObserver = [this](const CSynth::Exchange& x) { handed.push_back(x); };
    emu(emu_id).ClearLog();
  }
  // Takes the app lock for the exchange only, so tests call it while holding no guard of their
  // own. Mode 1 makes success depend on the reply: 1 when it came, 0 when it did not.
  uint16_t AskVersion(uint16_t timeout_ms) {
    std::memcpy(s->m_pTransmit, kVersionRequest.data(), kVersionRequest.size());
    TaskGuard guard(app->lock());
    return Transact(*s, s->m_pTransmit, kVersionRequest.size(), timeout_ms, 1);
  }
  std::vector<std::vector<uint8_t>> MainSysex() {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& m : emu(emu_id).Log())
      if (m.port == sorcom_emu::Port::kMain && !m.is_short) out.push_back(m.bytes);
    return out;
  }
  // Everything the daughterboard port received, run together.
  std::vector<uint8_t> DaughterBytes() {
    // Joining drops the message boundaries, so a block compares equal however many messages it was
    // split into; the preset test counts DaughterSysex() itself to check the split.
    std::vector<uint8_t> out;
    for (const auto& m : emu(emu_id).DaughterSysex()) out.insert(out.end(), m.begin(), m.end());
    return out;
  }

  int emu_id = -1;
  CSynth* s = nullptr;
  std::vector<CSynth::Exchange> handed;
};

TEST_F(SynthExchange, AQueryComesBackIntoTheReceiveBuffer) {
  // 81 and FF have the top bit set, which a SysEx data byte cannot carry. Six bytes are 48 bits,
  // so at 7 bits a byte they need 7 bytes on the wire, and Unpack7 turns those back into 6.
  emu(emu_id).set_version({0x02, 0x81, 0x7F, 0xFF, 0x00, 0x10});
  ASSERT_EQ(AskVersion(s->m_nTimeout), 1);

  ASSERT_EQ(MainSysex().size(), 1u);
  EXPECT_EQ(MainSysex()[0], std::vector<uint8_t>(kVersionRequest.begin(), kVersionRequest.end()));
  ASSERT_EQ(s->m_nReceived, 13u);  // F0 07 21 01 0A, 7 packed bytes, F7
  const uint8_t* r = s->m_pReceive;
  EXPECT_EQ(std::vector<uint8_t>(r, r + 5), (std::vector<uint8_t>{0xF0, 0x07, 0x21, 0x01, 0x0A}));
  EXPECT_EQ(r[12], 0xF7);
  std::array<uint8_t, 6> version{};
  Unpack7(r + 5, version.data(), 7, 6);
  EXPECT_EQ(version, (std::array<uint8_t, 6>{0x02, 0x81, 0x7F, 0xFF, 0x00, 0x10}));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].output, s->m_hMidiOut);
  EXPECT_EQ(handed[0].length, 6u);
  EXPECT_EQ(handed[0].mode, 1);
  EXPECT_EQ(handed[0].timeout_ms, 2000);
}

TEST_F(SynthExchange, ATimeoutOfZeroWaitsSixSeconds) {
  // The reply comes later than the usual 2000 ms but well within 6000 ms.
  emu(emu_id).set_reply_delay_ms(2500);
  EXPECT_EQ(AskVersion(0), 1);
  EXPECT_EQ(s->m_nReceived, 13u);
  ASSERT_EQ(handed.size(), 1u);
  // The zero has become 6000 by the time the exchange is handed on. SendCanned, by contrast,
  // passes its zero through unchanged.
  EXPECT_EQ(handed[0].timeout_ms, 6000);
}

TEST_F(SynthExchange, ASilentSynthFailsAndLeavesTheReplyStartCleared) {
  emu(emu_id).set_fault(sorcom_emu::Fault::kSilent);
  std::memset(s->m_pReceive, 0xAA, 8);
  EXPECT_EQ(AskVersion(30), 0);
  EXPECT_EQ(s->m_nReceived, 0u);
  EXPECT_EQ(std::vector<uint8_t>(s->m_pReceive, s->m_pReceive + 4),
            (std::vector<uint8_t>{0, 0, 0, 0xAA}));
  // It was sent, and after its timeout one check: a report of another command (free
  // memory), left unanswered too. The synth counts as silent from then on: its next
  // timeout sends no check.
  const std::vector<uint8_t> free_memory = {0xF0, 0x07, 0x21, 0x01, 0x0C, 0xF7};
  EXPECT_EQ(MainSysex(), (std::vector<std::vector<uint8_t>>{
                             {kVersionRequest.begin(), kVersionRequest.end()}, free_memory}));
  EXPECT_EQ(AskVersion(30), 0);
  EXPECT_EQ(MainSysex().size(), 3u);
  // Once it answers again (and the last reply it owes is no longer looked out for), the
  // exchanges have their replies, and a timeout sends its check again.
  emu(emu_id).set_fault(sorcom_emu::Fault::kNone);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(AskVersion(30), 1);
  emu(emu_id).set_fault(sorcom_emu::Fault::kSilent);
  EXPECT_EQ(AskVersion(30), 0);
  EXPECT_EQ(MainSysex().size(), 6u);
  EXPECT_EQ(MainSysex().back(), free_memory);
}

// Two callers query one synth side by side, one for a sample header it holds and one for
// a header it does not hold (whose "no item" reply names nothing, so it would answer the
// other query just as well), and the synth loses one reply. One exchange is in flight at
// a time: every answer is the asker's own, and the lost reply costs its own exchange only.
TEST_F(SynthExchange, CallersSideBySideGetTheirOwnRepliesAndALostOneCostsItsExchangeOnly) {
  constexpr uint16_t kHeld = 600, kEmpty = 601;
  constexpr int kRounds = 40;
  const std::vector<uint8_t> held = testing::ItemRecord(kItemKindSampleHeader, kHeld, 24);
  emu(emu_id).PutRamItem(held);
  emu(emu_id).set_reply_delay_ms(2);  // long enough for the other caller to get in
  s->m_nTimeout = 300;
  struct Case {
    const char* what;
    uint16_t lost;
  } cases[] = {{"the held header's reply is lost", kHeld},
               {"the empty header's reply is lost", kEmpty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emu(emu_id).FailNextExchange(kCommandQueryItem, kItemKindSampleHeader, c.lost,
                                 sorcom_emu::Fault::kSilent);
    std::vector<int32_t> answers[2];
    auto ask = [&](int caller, uint16_t number) {
      for (int i = 0; i < kRounds; ++i) {
        TaskGuard guard(app->lock());
        answers[caller].push_back(QueryItem(*s, kItemKindSampleHeader, number));
      }
    };
    std::thread first(ask, 0, kHeld);
    std::thread second(ask, 1, kEmpty);
    first.join();
    second.join();
    const int32_t own[2] = {static_cast<int32_t>(held.size()), kCommandNone};
    for (int caller = 0; caller < 2; ++caller) {
      const bool lost_here = c.lost == (caller == 0 ? kHeld : kEmpty);
      EXPECT_EQ(std::count(answers[caller].begin(), answers[caller].end(), kCommandFailed),
                lost_here ? 1 : 0)
          << "caller " << caller;
      EXPECT_EQ(std::count(answers[caller].begin(), answers[caller].end(), own[caller]),
                lost_here ? kRounds - 1 : kRounds)
          << "caller " << caller;
    }
  }
}

TEST_F(SynthExchange, ModeZeroSucceedsOnceDelivered) {
  std::memcpy(s->m_pTransmit, kVersionRequest.data(), kVersionRequest.size());
  TaskGuard guard(app->lock());
  EXPECT_EQ(Transact(*s, s->m_pTransmit, 6, 10, 0), 1);
  EXPECT_EQ(MainSysex().size(), 1u);
}

TEST_F(SynthExchange, ARequestLongerThanTheTransmitBufferIsNotSent) {
  uint8_t* t = s->m_pTransmit;
  std::memset(t, 0x11, kTransferBufferSize);
  t[0] = 0xF0;
  t[1] = 0x7D;  // a message no synth acts on
  t[kTransferBufferSize - 1] = 0xF7;
  // One byte over the limit, and so kept in a vector of its own; the message in the transmit
  // buffer is exactly at the limit. Together they fix the boundary: kTransferBufferSize is sent,
  // kTransferBufferSize + 1 returns 0 before it is handed on.
  std::vector<uint8_t> longer(kTransferBufferSize + 1, 0x11);
  longer.front() = 0xF0;
  longer.back() = 0xF7;
  TaskGuard guard(app->lock());
  EXPECT_EQ(Transact(*s, longer.data(), static_cast<uint16_t>(longer.size()), 10, 0), 0);
  EXPECT_TRUE(handed.empty());
  EXPECT_TRUE(MainSysex().empty());

  // The whole buffer is still a request.
  EXPECT_EQ(Transact(*s, t, static_cast<uint16_t>(kTransferBufferSize), 10, 0), 1);
  ASSERT_EQ(MainSysex().size(), 1u);
  EXPECT_EQ(MainSysex()[0].size(), kTransferBufferSize);
  // The synth was sent a message not addressed to it, on purpose.
  EXPECT_EQ(emu(emu_id).ViolationCount(), 1u);
  emu(emu_id).ClearViolations();
}

TEST_F(SynthExchange, AClosedSynthIsOpenedAgainByTheNextExchange) {
  s->ClosePorts();
  ASSERT_EQ(s->m_hMidiOut, 0);
  EXPECT_EQ(AskVersion(s->m_nTimeout), 1);
  EXPECT_NE(s->m_hMidiOut, 0);
  EXPECT_NE(s->m_hMidiIn, 0);
  EXPECT_NE(s->m_hDaughterOut, 0);
  EXPECT_EQ(s->m_nReceived, 13u);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].output, s->m_hMidiOut);
}

TEST_F(SynthExchange, AfterAHaltTheNextExchangeReopensTheSynth) {
  platform.AttachClient();
  {
    // The guard ends with this block because AskVersion takes its own.
    TaskGuard guard(app->lock());
    ASSERT_EQ(HaltAllProcesses(*app), 0);
  }
  ASSERT_EQ(s->m_hMidiOut, 0);
  EXPECT_EQ(AskVersion(s->m_nTimeout), 1);
  EXPECT_NE(s->m_hMidiOut, 0);
  platform.DetachClient();
}

TEST_F(SynthExchange, ACallerGettingInWhileTheReopenPromptsDoesNotChangeTheRequest) {
  s->ClosePorts();
  // The input is taken, so the reopen shows "MIDI In Open failed." and lets others in;
  // one of them sends a canned block through the same synth's headers meanwhile.
  MidiHandle held = 0;
  // The device number is read after ClosePorts, so closing has to leave m_nInDevice as it was.
  ASSERT_EQ(midi().OpenIn(&held, static_cast<uint16_t>(s->m_nInDevice), {}), kMmNoError);
  const std::span<const uint8_t> lead = FindSysexString(kSysexLeadIn);
  while_shown = [&] {
    TaskGuard guard(app->lock());
    EXPECT_EQ(SendCanned(*s, lead.data(), 30, 0, 0), 1);
  };
  EXPECT_EQ(AskVersion(s->m_nTimeout), 0);  // without an input nothing can answer
  ASSERT_EQ(shown.size(), 1u);
  // The result is 0, yet the request did go out, once and with its own bytes: the canned block
  // sent during the prompt went to the other port and left nothing of itself in it.
  ASSERT_EQ(MainSysex().size(), 1u);
  EXPECT_EQ(MainSysex()[0], std::vector<uint8_t>(kVersionRequest.begin(), kVersionRequest.end()));
  EXPECT_EQ(DaughterBytes(), std::vector<uint8_t>(lead.begin(), lead.begin() + 30));
  midi().CloseIn(held);
}

TEST_F(SynthExchange, ACommandWhoseReopenPromptsSendsItsOwnRequest) {
  // The reopen shows "MIDI In Open failed." and a report gets in meanwhile, building its
  // own request in the same transmit buffer; the delete must still go out as a delete.
  emu(emu_id).ClearLog();
  s->ClosePorts();
  MidiHandle held = 0;
  ASSERT_EQ(midi().OpenIn(&held, static_cast<uint16_t>(s->m_nInDevice), {}), kMmNoError);
  while_shown = [&] {
    TaskGuard guard(app->lock());
    ReportFreeMemory(*s);
  };
  {
    TaskGuard guard(app->lock());
    EXPECT_NE(DeleteItem(*s, 3, 60), 0);
  }
  ASSERT_EQ(shown.size(), 1u);
  // The report goes out while the prompt is up, so it comes first in the log. Byte 4 of a request
  // holds the command.
  const auto sent = MainSysex();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][4], kCommandReportFreeMemory);
  EXPECT_EQ(sent[1][4], kCommandDeleteItem);
  // The transmit buffer ends up holding the delete as sent, although the report used it in
  // between.
  EXPECT_EQ(sent[1], std::vector<uint8_t>(s->m_pTransmit, s->m_pTransmit + sent[1].size()));
  midi().CloseIn(held);
}

TEST_F(SynthExchange, CannedBlocksGoToTheDaughterboardWithTheTimeoutAsGiven) {
  const std::span<const uint8_t> lead = FindSysexString(kSysexLeadIn);
  TaskGuard guard(app->lock());
  EXPECT_EQ(SendCanned(*s, lead.data(), 30, 0, 0), 1);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].output, s->m_hDaughterOut);
  EXPECT_EQ(handed[0].timeout_ms, 0);
  EXPECT_EQ(handed[0].mode, 0);
  EXPECT_EQ(handed[0].length, 30u);
  EXPECT_EQ(DaughterBytes(), std::vector<uint8_t>(lead.begin(), lead.begin() + 30));
  EXPECT_TRUE(MainSysex().empty());
}

TEST_F(SynthExchange, PresetBlocksAreFramedByTheLeadInAndLeadOut) {
  struct Case {
    uint16_t id;
    size_t sent;      // bytes of the block itself
    size_t messages;  // daughterboard messages in all
  } cases[] = {{112, 2064, 2 + 20 + 2},
               {114, 2481, 2 + 27 + 2},
               {110, 2481, 31},
               {119, 2481, 31},
               {113, 0, 4}};
  const std::span<const uint8_t> in = FindSysexString(kSysexLeadIn);
  const std::span<const uint8_t> out = FindSysexString(kSysexLeadOut);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    emu(emu_id).ClearLog();
    handed.clear();
    {
      TaskGuard guard(app->lock());
      SendPresetBlock(c.id, *s);
    }
    std::vector<uint8_t> expected(in.begin(), in.begin() + 30);
    const std::span<const uint8_t> block = FindSysexString(c.id);
    expected.insert(expected.end(), block.begin(), block.begin() + c.sent);
    expected.insert(expected.end(), out.begin(), out.begin() + 30);
    EXPECT_EQ(DaughterBytes(), expected);
    EXPECT_EQ(emu(emu_id).DaughterSysex().size(), c.messages);
    ASSERT_EQ(handed.size(), c.sent ? 3u : 2u);
    if (c.sent) {
      EXPECT_EQ(handed[1].length, c.sent);
    }
  }
}

using NoDaughterboard = SynthFixture;

TEST_F(NoDaughterboard, CannedBlocksAreNotSent) {
  const int id = AddSynth("1", /*daughter=*/false);
  Scan();
  ASSERT_EQ(app->m_nSynths, 1);
  CSynth& s = synth(0);
  const std::span<const uint8_t> lead = FindSysexString(kSysexLeadIn);
  TaskGuard guard(app->lock());
  EXPECT_EQ(SendCanned(s, lead.data(), 30, 0, 0), 0);
  SendPresetBlock(114, s);
  // SendPresetBlock's outcome is visible only in the log. The log was not cleared after Scan, so
  // this also requires the scan itself to leave it empty.
  EXPECT_TRUE(emu(id).Log().empty());
}

}  // namespace
}  // namespace sorcom
