// The SysEx transport against the virtual MIDI devices and the emulated synth: request and
// reply exchanges, their failures, the library lock during the wait, and audition routing.
#include "transport/sysex_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <span>
#include <thread>
#include <vector>

#include "emulator/synth.h"
#include "platform/midi/virtual_midi.h"
#include "platform/task_lock.h"

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kVersionQuery = {0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7};
const Bytes kConfigurationQuery = {0xF0, 0x07, 0x21, 0x01, 0x0B, 0xF7};
// Version 01 02 03 04 05 06, packed 7-bit behind the frame head.
const Bytes kVersionReply = {0xF0, 0x07, 0x21, 0x01, 0x0A, 0x00, 0x40,
                             0x40, 0x30, 0x20, 0x14, 0x0C, 0xF7};
constexpr size_t kConfigurationReplySize = 16;  // 8 bytes packed into 10, framed
constexpr size_t kBufferSize = 4100;
constexpr uint8_t kUntouched = 0xEE;

// The default device set: a transport with the synth's main output and input open the
// way the library opens them (input not started).
class SysexTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    synth_ = midi_.EmulatedSynth(0);
    ASSERT_NE(synth_, nullptr);
    synth_->set_version({1, 2, 3, 4, 5, 6});
    ASSERT_EQ(midi_.OpenOut(&out_, 0, transport_.MIDIOUTPUTHANDLER()), kMmNoError);
    ASSERT_EQ(midi_.OpenIn(&in_, 0, transport_.MIDIINPUTHANDLER()), kMmNoError);
    receive_.fill(kUntouched);
  }

  struct Outcome {
    uint16_t result;
    uint16_t status;
    uint32_t recorded;
  };
  // One exchange as the library makes it, with a fresh descriptor and headers.
  Outcome Exchange(const Bytes& request, uint16_t mode, uint16_t timeout_ms,
                   uint32_t buffer_length = kBufferSize, MidiHandle input = 0xFFFF,
                   uint8_t* buffer = nullptr, const ReplyMatch* match = nullptr) {
    Bytes transmit = request;
    MidiHeader out;
    out.data = transmit.data();
    out.buffer_length = static_cast<uint32_t>(transmit.size());
    MidiHeader in;
    in.data = buffer != nullptr ? buffer : receive_.data();
    in.buffer_length = buffer_length;
    SysexTransaction transaction;
    transaction.mode = mode;
    transaction.input = input == 0xFFFF ? in_ : input;
    transaction.in_header = &in;
    transaction.match = match;
    const uint16_t result = transport_.SENDRECVSYSEX(out_, &out, &transaction, timeout_ms);
    return Outcome{result, transaction.status, in.bytes_recorded};
  }
  Bytes Received(size_t n) const { return Bytes(receive_.begin(), receive_.begin() + n); }

  VirtualMidiSystem midi_;
  TaskLock lock_;
  SysexTransport transport_{midi_, lock_};
  sorcom_emu::Synth* synth_ = nullptr;
  MidiHandle out_ = 0;
  MidiHandle in_ = 0;
  std::array<uint8_t, kBufferSize> receive_{};
};

TEST_F(SysexTransportTest, QueryGetsTheWholeReplyFromItsFirstByte) {
  TaskGuard guard(lock_);
  const Outcome o = Exchange(kVersionQuery, 1, 2000);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.recorded, kVersionReply.size());
  EXPECT_EQ(Received(kVersionReply.size()), kVersionReply);
  EXPECT_EQ(receive_[kVersionReply.size()], kUntouched);
  ASSERT_EQ(synth_->Log().size(), 1u);
  EXPECT_EQ(synth_->Log()[0].bytes, kVersionQuery);
  EXPECT_TRUE(lock_.HeldByMe());

  // The next exchange on the same input works the same way.
  EXPECT_EQ(Exchange(kConfigurationQuery, 1, 2000).recorded, kConfigurationReplySize);
  EXPECT_EQ(receive_[4], 0x0B);
}

TEST_F(SysexTransportTest, AReplyLongerThanTheBufferIsCutAtItsLength) {
  const Outcome o = Exchange(kVersionQuery, 1, 2000, 5);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.recorded, 5u);
  EXPECT_EQ(Received(5), Bytes(kVersionReply.begin(), kVersionReply.begin() + 5));
  EXPECT_EQ(receive_[5], kUntouched);
}

TEST_F(SysexTransportTest, FailedExchangesAreNonzeroAndLeaveTheStatus) {
  struct Case {
    const char* what;
    sorcom_emu::Fault fault;
    Bytes request;
    uint16_t mode;
    bool without_input;
  };
  // Put item of an empty program record (22 bytes: kind 3, number 0): 26 packed bytes.
  Bytes put = {0xF0, 0x07, 0x21, 0x01, 0x03, 0x01, 0x40};
  put.resize(31, 0x00);
  put.push_back(0xF7);
  const Case cases[] = {
      {"silent synth", sorcom_emu::Fault::kSilent, kVersionQuery, 1, false},
      {"refused put, no reply wanted", sorcom_emu::Fault::kRefusePuts, put, 0, false},
      {"refused put, reply wanted", sorcom_emu::Fault::kRefusePuts, put, 1, false},
      {"no input to hear the reply", sorcom_emu::Fault::kNone, kVersionQuery, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    synth_->set_fault(c.fault);
    synth_->ClearLog();
    receive_.fill(kUntouched);
    const Outcome o = Exchange(c.request, c.mode, 50, kBufferSize, c.without_input ? 0 : in_);
    EXPECT_NE(o.result, 0);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.recorded, 0u);
    ASSERT_EQ(synth_->Log().size(), 1u);  // the request was sent all the same
    midi_.WaitForDeliveries();
    EXPECT_EQ(receive_[0], kUntouched);
  }
}

TEST_F(SysexTransportTest, ModeZeroReturnsOnceTheBytesAreDelivered) {
  EXPECT_EQ(Exchange(kVersionQuery, 0, 0).result, 0);
  ASSERT_EQ(synth_->Log().size(), 1u);
  EXPECT_EQ(synth_->Log()[0].bytes, kVersionQuery);
  // Nobody waits for the synth's answer: it is dropped, the buffer stays as it was.
  midi_.WaitForDeliveries();
  EXPECT_EQ(receive_[0], kUntouched);
}

TEST_F(SysexTransportTest, BadArgumentsSendNothing) {
  MidiHeader out;
  SysexTransaction transaction;
  EXPECT_NE(transport_.SENDRECVSYSEX(out_, nullptr, &transaction, 50), 0);
  EXPECT_NE(transport_.SENDRECVSYSEX(out_, &out, nullptr, 50), 0);
  transaction.mode = 1;  // a reply wanted but nowhere to put it
  transaction.input = in_;
  Bytes request = kVersionQuery;
  out.data = request.data();
  out.buffer_length = static_cast<uint32_t>(request.size());
  EXPECT_NE(transport_.SENDRECVSYSEX(out_, &out, &transaction, 50), 0);
  EXPECT_TRUE(synth_->Log().empty());
}

TEST_F(SysexTransportTest, ALateReplyReachesNeitherItsExchangeNorTheNext) {
  std::array<uint8_t, kBufferSize> first{};
  first.fill(kUntouched);
  // Every reply takes 300 ms; the first exchange gives up at once, its reply on its way.
  synth_->set_reply_delay_ms(300);
  EXPECT_NE(Exchange(kVersionQuery, 1, 0, kBufferSize, 0xFFFF, first.data()).result, 0);

  // The next exchange on the input gets its own reply, not the one that was due first.
  const Outcome o = Exchange(kConfigurationQuery, 1, 5000);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.recorded, kConfigurationReplySize);
  EXPECT_EQ(receive_[4], 0x0B);

  // A message that comes once both have ended is nobody's.
  ASSERT_EQ(midi_.InjectLong(0, kVersionReply.data(), kVersionReply.size()), kMmNoError);
  midi_.WaitForDeliveries();
  EXPECT_EQ(first[0], kUntouched);
  EXPECT_EQ(receive_[4], 0x0B);
}

TEST_F(SysexTransportTest, AnExchangeWaitingWhileAnotherTimesOutNeverTakesTheLateReply) {
  synth_->set_reply_delay_ms(300);
  std::array<uint8_t, kBufferSize> second{};
  second.fill(kUntouched);
  Outcome late{};
  Outcome waiting{};
  std::thread other;
  {
    TaskGuard guard(lock_);
    // The second client sends while the first waits, and is still waiting when the first
    // gives up; the first one's reply reaches the input before the second one's.
    other = std::thread([&] {
      TaskGuard other_guard(lock_);
      waiting = Exchange(kConfigurationQuery, 1, 600, kBufferSize, 0xFFFF, second.data());
    });
    late = Exchange(kVersionQuery, 1, 100);
  }
  other.join();  // it takes the library lock back when its wait ends
  EXPECT_NE(late.result, 0);
  // It fails, or it has its own reply; the version reply is not its.
  if (waiting.result == 0) {
    EXPECT_EQ(waiting.recorded, kConfigurationReplySize);
    EXPECT_EQ(second[4], 0x0B);
  } else {
    EXPECT_EQ(second[0], kUntouched);
  }
  // The input still hears the replies of exchanges that come later.
  synth_->set_reply_delay_ms(0);
  EXPECT_EQ(Exchange(kVersionQuery, 1, 2000).result, 0);
  EXPECT_EQ(Received(kVersionReply.size()), kVersionReply);
}

TEST_F(SysexTransportTest, ALateReplyArrivingBeforeItsExchangeHasTheLockBackIsDropped) {
  // The first exchange times out while another client holds the library lock; that client
  // starts an exchange on the same input, and the first one's reply arrives while it is
  // registered and before the first exchange has the lock back to reset the input. The
  // second exchange must still get its own reply, not the late one.
  std::atomic<bool> hold_after_send{false};
  ASSERT_EQ(midi_.CloseOut(out_), kMmNoError);
  ASSERT_EQ(midi_.OpenOut(&out_, 0,
                          [&](MidiHandle, const MidiMessage& m) {
                            // Both replies are delivered before this send returns.
                            if (m.event == MidiEvent::kOutDone && hold_after_send.exchange(false)) {
                              midi_.WaitForDeliveries();
                            }
                          }),
            kMmNoError);
  synth_->set_reply_delay_ms(400);
  std::array<uint8_t, kBufferSize> first{};
  first.fill(kUntouched);
  Outcome late{};
  Outcome second{};
  std::thread other;
  {
    TaskGuard guard(lock_);
    other = std::thread([&] {
      TaskGuard other_guard(lock_);
      // Long past the first exchange's timeout, well before its reply is due.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      hold_after_send = true;
      second = Exchange(kConfigurationQuery, 1, 5000);
    });
    late = Exchange(kVersionQuery, 1, 20, kBufferSize, 0xFFFF, first.data());
  }
  other.join();
  EXPECT_NE(late.result, 0);
  EXPECT_EQ(first[0], kUntouched);
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(second.recorded, kConfigurationReplySize);
  EXPECT_EQ(receive_[4], 0x0B);

  // Once the input has been reset, nothing more is owed on it: the next reply is taken.
  synth_->set_reply_delay_ms(0);
  EXPECT_EQ(Exchange(kVersionQuery, 1, 2000).result, 0);
  EXPECT_EQ(Received(kVersionReply.size()), kVersionReply);
}

// Matches of the kind item queries have: a reply whose first data byte is n answers only
// the request for n; one whose first data byte is 0 ("nothing there") answers any.
ReplyMatch MatchFor(uint8_t n) {
  ReplyMatch match;
  match.answers = [n](std::span<const uint8_t> r) {
    return r.size() > 6 && (r[5] == 0 || r[5] == n);
  };
  match.ambiguous = true;
  return match;
}

Bytes Answer(uint8_t n) { return {0xF0, 0x07, 0x21, 0x01, 0x01, n, 0xF7}; }

TEST_F(SysexTransportTest, MessagesTheMatchRefusesAreStrayAndALateAmbiguousReplyIsNoOnesElse) {
  // The synth obeys but never answers; replies are injected as a real port would bring
  // them: after the input was reset, where no reset can stop a synth still answering.
  synth_->set_fault(sorcom_emu::Fault::kSilent);
  const ReplyMatch first = MatchFor(1);
  const ReplyMatch second = MatchFor(2);
  const ReplyMatch third = MatchFor(3);
  TaskGuard guard(lock_);
  EXPECT_NE(Exchange(kVersionQuery, 1, 200, kBufferSize, 0xFFFF, nullptr, &first).result, 0);

  std::thread late([&] {
    TaskGuard other_guard(lock_);  // once the second exchange waits
    for (const Bytes& m : {Answer(9), Answer(0), Answer(2)}) {
      ASSERT_EQ(midi_.InjectLong(0, m.data(), m.size()), kMmNoError);
    }
  });
  // 9 answers neither; the "nothing there" is the first exchange's late reply, within its
  // timeout after the reset; 2 is the second one's own.
  const Outcome o = Exchange(kVersionQuery, 1, 5000, kBufferSize, 0xFFFF, nullptr, &second);
  late.join();
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(Received(7), Answer(2));

  // Looked out for only so long: once that time is over, "nothing there" is an answer again.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::thread later([&] {
    TaskGuard other_guard(lock_);
    const Bytes m = Answer(0);
    ASSERT_EQ(midi_.InjectLong(0, m.data(), m.size()), kMmNoError);
  });
  const Outcome p = Exchange(kVersionQuery, 1, 5000, kBufferSize, 0xFFFF, nullptr, &third);
  later.join();
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(Received(7), Answer(0));
}

// A query whose reply never comes leaves a "nothing there" owed. The next query's own
// "nothing there" is taken for that late reply and the next query times out, but the
// loss ends there: the one after it gets its answer.
TEST_F(SysexTransportTest, AnAmbiguousReplyThatNeverCameCostsAtMostTheNextExchange) {
  synth_->set_fault(sorcom_emu::Fault::kSilent);
  const ReplyMatch lost = MatchFor(1);
  TaskGuard guard(lock_);
  EXPECT_NE(Exchange(kVersionQuery, 1, 50, kBufferSize, 0xFFFF, nullptr, &lost).result, 0);
  std::vector<uint16_t> results;
  for (uint8_t n = 2; n <= 4; ++n) {
    const ReplyMatch match = MatchFor(n);
    std::thread answer([&] {
      TaskGuard other_guard(lock_);  // once the exchange waits
      const Bytes m = Answer(0);
      ASSERT_EQ(midi_.InjectLong(0, m.data(), m.size()), kMmNoError);
    });
    results.push_back(Exchange(kVersionQuery, 1, 100, kBufferSize, 0xFFFF, nullptr, &match).result);
    answer.join();
  }
  EXPECT_NE(results[0], 0);
  EXPECT_EQ(results[1], 0);
  EXPECT_EQ(results[2], 0);
}

TEST_F(SysexTransportTest, AnotherThreadRunsLibraryCodeWhileAnExchangeWaits) {
  synth_->set_fault(sorcom_emu::Fault::kSilent);
  TaskGuard guard(lock_);
  // The reply comes only from a thread that must take the library lock first.
  std::thread other([&] {
    TaskGuard other_guard(lock_);
    midi_.InjectLong(0, kVersionReply.data(), kVersionReply.size());
  });
  const Outcome o = Exchange(kVersionQuery, 1, 10000);
  other.join();
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(Received(kVersionReply.size()), kVersionReply);
  EXPECT_TRUE(lock_.HeldByMe());
}

TEST_F(SysexTransportTest, TheReplyLandsInTheBufferOnlyOnceTheLibraryLockIsBack) {
  // While the exchange waits, another client uses the same receive buffer (as a second
  // exchange with this synth would) after the reply has come in. What the first finds in
  // the buffer on return must still be its reply.
  synth_->set_reply_delay_ms(200);
  Outcome o{};
  Bytes seen;
  std::thread other;
  {
    TaskGuard guard(lock_);
    other = std::thread([&] {
      TaskGuard other_guard(lock_);
      midi_.WaitForDeliveries();
      std::fill_n(receive_.begin(), 8, uint8_t{0x55});
    });
    o = Exchange(kVersionQuery, 1, 10000);
    seen = Received(kVersionReply.size());
  }
  other.join();
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.recorded, kVersionReply.size());
  EXPECT_EQ(seen, kVersionReply);
}

TEST(SysexTransportTwoSynths, ExchangesInProgressOnTwoInputsEachGetTheirOwnReply) {
  VirtualMidiSystem midi;
  ASSERT_TRUE(midi.ClearDevices());
  for (int s = 0; s < 2; ++s) {
    ASSERT_EQ(midi.AddSynth(), s);
    ASSERT_EQ(midi.AddOutput("Out", s, kVirtualPortMain, 0), s);
    ASSERT_EQ(midi.AddInput("In", s, 0), s);
    midi.EmulatedSynth(s)->set_version({static_cast<uint8_t>(0x10 + s), 0, 0, 0, 0, 0});
  }
  midi.EmulatedSynth(0)->set_reply_delay_ms(100);
  TaskLock lock;
  SysexTransport transport(midi, lock);
  std::array<MidiHandle, 2> outs{}, ins{};
  for (uint16_t s = 0; s < 2; ++s) {
    ASSERT_EQ(midi.OpenOut(&outs[s], s, transport.MIDIOUTPUTHANDLER()), kMmNoError);
    ASSERT_EQ(midi.OpenIn(&ins[s], s, transport.MIDIINPUTHANDLER()), kMmNoError);
  }
  std::array<std::array<uint8_t, 64>, 2> buffers{};
  std::array<uint16_t, 2> results{1, 1};
  auto exchange = [&](int s) {
    Bytes request = kVersionQuery;
    MidiHeader out;
    out.data = request.data();
    out.buffer_length = static_cast<uint32_t>(request.size());
    MidiHeader in;
    in.data = buffers[s].data();
    in.buffer_length = static_cast<uint32_t>(buffers[s].size());
    SysexTransaction transaction;
    transaction.mode = 1;
    transaction.input = ins[s];
    transaction.in_header = &in;
    results[s] = transport.SENDRECVSYSEX(outs[s], &out, &transaction, 10000);
  };
  {
    TaskGuard guard(lock);
    // The second client gets in while the first waits for its slower synth.
    std::thread second([&] {
      TaskGuard second_guard(lock);
      exchange(1);
    });
    exchange(0);
    second.join();
  }
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  // First version byte 0x10 / 0x11 packs into 0x08 followed by 0x00 / 0x40.
  EXPECT_EQ(buffers[0][5], 0x08);
  EXPECT_EQ(buffers[0][6], 0x00);
  EXPECT_EQ(buffers[1][5], 0x08);
  EXPECT_EQ(buffers[1][6], 0x40);
}

// Audition: a keyboard input routed to the synth's main output.
class AuditionTest : public SysexTransportTest {
 protected:
  void SetUp() override {
    SysexTransportTest::SetUp();
    keyboard_ = midi_.AddInput("Keyboard In", -1, 0);
    ASSERT_GE(keyboard_, 0);
    ASSERT_EQ(midi_.OpenIn(&audition_, static_cast<uint16_t>(keyboard_),
                           transport_.MIDIAUDITIONHANDLER()),
              kMmNoError);
    ASSERT_EQ(midi_.StartIn(audition_), kMmNoError);
  }
  // What reached the synth of one message played on the keyboard.
  std::vector<Bytes> Play(uint32_t message) {
    synth_->ClearLog();
    EXPECT_EQ(midi_.InjectShort(static_cast<uint16_t>(keyboard_), message), kMmNoError);
    midi_.WaitForDeliveries();
    std::vector<Bytes> got;
    for (const auto& m : synth_->Log()) got.push_back(m.bytes);
    return got;
  }
  int keyboard_ = -1;
  MidiHandle audition_ = 0;
};

TEST_F(AuditionTest, ChannelMessagesAreForwardedAndRechannelized) {
  struct Case {
    const char* what;
    bool enabled;
    bool output;
    int16_t channel;
    uint32_t message;
    std::vector<Bytes> expected;
  };
  const Case cases[] = {
      {"note on keeps its channel", true, true, -1, 0x403C91, {{0x91, 0x3C, 0x40}}},
      {"moved to channel 6", true, true, 5, 0x403C91, {{0x95, 0x3C, 0x40}}},
      {"program change to channel 1", true, true, 0, 0x000AC3, {{0xC0, 0x0A}}},
      {"pitch bend to channel 16", true, true, 15, 0x4020E0, {{0xEF, 0x20, 0x40}}},
      {"clock is not forwarded", true, true, 5, 0xF8, {}},
      {"song position is not forwarded", true, true, -1, 0x0102F2, {}},
      {"audition off", false, true, -1, 0x403C91, {}},
      {"no output", true, false, -1, 0x403C91, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    transport_.ENABLEAUDITION(c.enabled ? 1 : 0);
    transport_.SETAUDITIONOUTPUT(c.output ? out_ : 0);
    ASSERT_EQ(transport_.SETRECHANNELIZECHANNEL(c.channel), 1);
    EXPECT_EQ(Play(c.message), c.expected);
  }
}

TEST_F(AuditionTest, SettingsAnswerAndRefuseAsDocumented) {
  EXPECT_EQ(transport_.ENABLEAUDITION(1), 0);  // the previous state
  EXPECT_EQ(transport_.ENABLEAUDITION(5), 1);
  EXPECT_EQ(transport_.ENABLEAUDITION(0), 1);
  EXPECT_EQ(transport_.ENABLEAUDITION(0), 0);
  transport_.ENABLEAUDITION(1);
  transport_.SETAUDITIONOUTPUT(out_);

  ASSERT_EQ(transport_.SETRECHANNELIZECHANNEL(3), 1);
  for (const int16_t refused : {-2, 16, 100}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(transport_.SETRECHANNELIZECHANNEL(refused), 0);
    EXPECT_EQ(Play(0x403C90), (std::vector<Bytes>{{0x93, 0x3C, 0x40}}));  // still channel 4
  }
  ASSERT_EQ(transport_.SETRECHANNELIZECHANNEL(-1), 1);
  EXPECT_EQ(Play(0x403C90), (std::vector<Bytes>{{0x90, 0x3C, 0x40}}));
}

}  // namespace
}  // namespace sorcom
