// The virtual MIDI devices: enumeration and capability records, opens, messages reaching
// the emulated synth, reply delivery on the MIDI thread, the driver's volume command, the
// device set's lifecycle and the host helpers.
#include "platform/midi/virtual_midi.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/synth.h"

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kVersionQuery = {0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7};
// Version 01 02 03 04 05 06, packed 7-bit behind the frame head.
const Bytes kVersionReply = {0xF0, 0x07, 0x21, 0x01, 0x0A, 0x00, 0x40,
                             0x40, 0x30, 0x20, 0x14, 0x0C, 0xF7};

// Collects what a port reports to its callback.
class Recorder {
 public:
  struct Event {
    MidiHandle handle;
    MidiEvent event;
    uint32_t message;
    Bytes bytes;
  };
  MidiCallback Callback() {
    // The callback holds this, so the recorder must outlive the last message its port can report.
    // It may run on the MIDI thread, hence the lock and the copied bytes.
    return [this](MidiHandle handle, const MidiMessage& m) {
      std::lock_guard<std::mutex> guard(mu_);
      events_.push_back(Event{handle, m.event, m.message, Bytes(m.data, m.data + m.size)});
    };
  }
  // Hands out a copy, so callers can look through the events without holding the lock.
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> guard(mu_);
    return events_;
  }
  std::vector<Event> Of(MidiEvent kind) {
    std::vector<Event> out;
    // Goes through Events(), which takes the lock itself. Locking mu_ here as well would deadlock,
    // because the mutex is not recursive.
    for (const Event& e : Events()) {
      if (e.event == kind) out.push_back(e);
    }
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<Event> events_;
};

std::string OutName(VirtualMidiSystem& midi, uint16_t device) {
  // The record starts as zeros, so if the call fails the name comes back empty besides the failed
  // expectation.
  std::array<uint8_t, kMidiOutCapsSize> caps{};
  EXPECT_EQ(midi.GetOutCaps(device, caps.data(), caps.size()), kMmNoError);
  return CapsProductName(caps.data(), caps.size());
}

std::string InName(VirtualMidiSystem& midi, uint16_t device) {
  std::array<uint8_t, kMidiInCapsSize> caps{};
  EXPECT_EQ(midi.GetInCaps(device, caps.data(), caps.size()), kMmNoError);
  return CapsProductName(caps.data(), caps.size());
}

// Builds the name field as a record should hold it. At most 31 characters are copied, so the last
// byte stays NUL; a name of 24 characters is followed by 8 zeros.
Bytes NamePadded(const std::string& name) {
  Bytes field(kMidiCapsNameSize, 0);
  std::memcpy(field.data(), name.data(), std::min(name.size(), field.size() - 1));
  return field;
}

TEST(VirtualMidiDevices, DefaultSetIsOneSynthWithTwoOutputsAndOneInput) {
  VirtualMidiSystem midi;
  ASSERT_EQ(midi.NumOutDevices(), 2);
  ASSERT_EQ(midi.NumInDevices(), 1);
  EXPECT_EQ(OutName(midi, 0), "DMQ Pro Main Synth Out 1");
  EXPECT_EQ(OutName(midi, 1), "DMQ Pro Daughter Synth Out 1");
  EXPECT_EQ(InName(midi, 0), "DMQ Pro Main Synth In 1");
  EXPECT_EQ(midi.NumSynths(), 1);
  // The default set has synth 0 only; an index past the end or below zero gives null.
  EXPECT_NE(midi.EmulatedSynth(0), nullptr);
  EXPECT_EQ(midi.EmulatedSynth(1), nullptr);
  EXPECT_EQ(midi.EmulatedSynth(-1), nullptr);
}

TEST(VirtualMidiDevices, CapabilityRecordsByteForByte) {
  VirtualMidiSystem midi;
  // The 0xAA fill makes any byte that the call leaves unwritten show up in the comparison.
  Bytes out(kMidiOutCapsSize, 0xAA);
  ASSERT_EQ(midi.GetOutCaps(0, out.data(), out.size()), kMmNoError);
  // Six bytes come before the name. With the 32 of the name field and the 12 of the tail the
  // output record is 50 bytes long, and its numbers are stored low byte first.
  Bytes expected_out = {0xF1, 0x00, 0x01, 0x00, 0x00, 0x04};
  const Bytes name_out = NamePadded("DMQ Pro Main Synth Out 1");
  expected_out.insert(expected_out.end(), name_out.begin(), name_out.end());
  const Bytes tail_out = {0x06, 0x00, 0x20, 0x00, 0x20, 0x00, 0xFF, 0xFF, 0, 0, 0, 0};
  expected_out.insert(expected_out.end(), tail_out.begin(), tail_out.end());
  EXPECT_EQ(out, expected_out);

  Bytes daughter(kMidiOutCapsSize, 0xAA);
  ASSERT_EQ(midi.GetOutCaps(1, daughter.data(), daughter.size()), kMmNoError);
  EXPECT_EQ(daughter[2], 0x02);  // its own product id

  Bytes in(kMidiInCapsSize, 0xAA);
  ASSERT_EQ(midi.GetInCaps(0, in.data(), in.size()), kMmNoError);
  // An input record ends with the name field: 6 + 32 = 38 bytes, with no tail.
  Bytes expected_in = {0xF1, 0x00, 0x03, 0x00, 0x00, 0x04};
  const Bytes name_in = NamePadded("DMQ Pro Main Synth In 1");
  expected_in.insert(expected_in.end(), name_in.begin(), name_in.end());
  EXPECT_EQ(in, expected_in);
}

TEST(VirtualMidiDevices, CapabilityRecordsStayInsideTheStatedSize) {
  VirtualMidiSystem midi;
  // The four bytes past the record act as a guard against writing too far.
  Bytes out(kMidiOutCapsSize + 4, 0xAA);
  // A short buffer is no error. Ten bytes hold the six leading bytes and the first four characters
  // of the name, with no NUL added.
  ASSERT_EQ(midi.GetOutCaps(0, out.data(), 10), kMmNoError);
  EXPECT_EQ(out[9], ' ');  // "DMQ " ends at byte 9
  EXPECT_EQ(out[10], 0xAA);
  ASSERT_EQ(midi.GetOutCaps(0, out.data(), out.size()), kMmNoError);
  EXPECT_EQ(out[kMidiOutCapsSize], 0xAA);  // a larger buffer gets the 50 bytes only

  Bytes in(kMidiInCapsSize + 4, 0xAA);
  ASSERT_EQ(midi.GetInCaps(0, in.data(), in.size()), kMmNoError);
  EXPECT_EQ(in[kMidiInCapsSize], 0xAA);

  // Two outputs and one input exist, so these are the first indexes past the end.
  EXPECT_EQ(midi.GetOutCaps(2, out.data(), out.size()), kMmBadDeviceId);
  EXPECT_EQ(midi.GetInCaps(1, in.data(), in.size()), kMmBadDeviceId);
  EXPECT_EQ(midi.GetOutCaps(0, nullptr, out.size()), kMmInvalidParam);
}

TEST(VirtualMidiDevices, LongNamesAreCutToTheNameField) {
  VirtualMidiSystem midi;
  const std::string long_name(40, 'x');
  // Synth -1 together with kVirtualPortNone makes a stray device, one that is wired to no synth.
  const int device = midi.AddOutput(long_name, -1, kVirtualPortNone, 0);
  ASSERT_GE(device, 0);
  Bytes caps(kMidiOutCapsSize, 0xAA);
  ASSERT_EQ(midi.GetOutCaps(static_cast<uint16_t>(device), caps.data(), caps.size()), kMmNoError);
  // Of the 40 characters 31 remain, since the last byte of the field is kept for the NUL.
  EXPECT_EQ(CapsProductName(caps.data(), caps.size()), std::string(31, 'x'));
  EXPECT_EQ(caps[kMidiCapsNameOffset + 31], 0);
  EXPECT_EQ(caps[38], 0x01);  // a stray device is a plain MIDI port
}

TEST(CapsProductNameTest, StopsAtTheNulTheFieldEndAndTheRecordEnd) {
  Bytes record(kMidiOutCapsSize, 0);
  // Fills the whole field so that only its length can stop the reader. The 'z' just behind it
  // would appear as a 33rd character if the reader ran on.
  std::memset(record.data() + kMidiCapsNameOffset, 'a', kMidiCapsNameSize);  // no NUL
  record[kMidiCapsNameOffset + kMidiCapsNameSize] = 'z';
  EXPECT_EQ(CapsProductName(record.data(), record.size()), std::string(32, 'a'));
  // The stated record size also bounds the name: three bytes of the field give three characters. A
  // record of 4 bytes ends before the field begins, which gives an empty name.
  EXPECT_EQ(CapsProductName(record.data(), kMidiCapsNameOffset + 3), "aaa");
  EXPECT_EQ(CapsProductName(record.data(), 4), "");
  EXPECT_EQ(CapsProductName(nullptr, 50), "");
  record[kMidiCapsNameOffset + 2] = 0;
  EXPECT_EQ(CapsProductName(record.data(), record.size()), "aa");
}

TEST(VirtualMidiDevices, OpenErrorsOfTheDevice) {
  // 42 stands beside the named codes to show that an open returns whatever code the device was
  // given.
  const uint16_t errors[] = {kMmBadDeviceId, kMmNotEnabled, kMmAllocated, kMmNoMemory, 42};
  for (const uint16_t error : errors) {
    SCOPED_TRACE(error);
    VirtualMidiSystem midi;
    const int out = midi.AddOutput("Failing Out", 0, kVirtualPortMain, error);
    const int in = midi.AddInput("Failing In", 0, error);
    ASSERT_GE(out, 0);
    ASSERT_GE(in, 0);
    // Starts at a value other than zero, so the check below proves that a failed open clears the
    // handle.
    MidiHandle handle = 99;
    EXPECT_EQ(midi.OpenOut(&handle, static_cast<uint16_t>(out), nullptr), error);
    EXPECT_EQ(handle, 0);
    handle = 99;
    EXPECT_EQ(midi.OpenIn(&handle, static_cast<uint16_t>(in), nullptr), error);
    EXPECT_EQ(handle, 0);
  }
}

TEST(VirtualMidiDevices, OneOpenPerDeviceWithUniqueHandles) {
  VirtualMidiSystem midi;
  MidiHandle main = 0, daughter = 0, in = 0, again = 0;
  ASSERT_EQ(midi.OpenOut(&main, 0, nullptr), kMmNoError);
  ASSERT_EQ(midi.OpenOut(&daughter, 1, nullptr), kMmNoError);
  ASSERT_EQ(midi.OpenIn(&in, 0, nullptr), kMmNoError);
  EXPECT_NE(main, 0);
  EXPECT_NE(daughter, 0);
  EXPECT_NE(in, 0);
  EXPECT_NE(main, daughter);
  EXPECT_NE(main, in);
  EXPECT_NE(daughter, in);

  // Device 0 is still open in both directions, so a second open is refused as allocated, which is
  // a different answer from the bad index below.
  EXPECT_EQ(midi.OpenOut(&again, 0, nullptr), kMmAllocated);
  EXPECT_EQ(midi.OpenIn(&again, 0, nullptr), kMmAllocated);
  EXPECT_EQ(midi.OpenOut(&again, 2, nullptr), kMmBadDeviceId);
  EXPECT_EQ(midi.OpenIn(&again, 1, nullptr), kMmBadDeviceId);

  // Starts at 7 so that the 0 read back must have been written by GetInId.
  uint16_t device = 7;
  EXPECT_EQ(midi.GetInId(in, &device), kMmNoError);
  EXPECT_EQ(device, 0);
  // Input and output handles are not interchangeable.
  EXPECT_EQ(midi.GetInId(main, &device), kMmInvalidHandle);
  EXPECT_EQ(midi.CloseIn(main), kMmInvalidHandle);
  EXPECT_EQ(midi.CloseOut(in), kMmInvalidHandle);

  EXPECT_EQ(midi.CloseOut(main), kMmNoError);
  // A closed handle is dead for closing and sending alike, but its device can be opened again. The
  // new handle is compared only with those still open; it may or may not equal the old one.
  EXPECT_EQ(midi.CloseOut(main), kMmInvalidHandle);
  EXPECT_EQ(midi.ShortMsg(main, 0x90), kMmInvalidHandle);
  EXPECT_EQ(midi.OpenOut(&again, 0, nullptr), kMmNoError);
  EXPECT_NE(again, daughter);
  EXPECT_NE(again, in);
}

// The default device set with both outputs open.
class VirtualMidiWired : public ::testing::Test {
 protected:
  void SetUp() override {
    synth_ = midi_.EmulatedSynth(0);
    ASSERT_NE(synth_, nullptr);
    // The version bytes are 48 bits, cut into groups of seven from the top bit down: 01 02 03
    // becomes 00 40 40 and so on, and the last group is padded with a zero bit. That gives the
    // seven bytes between head and 0xF7 in kVersionReply.
    synth_->set_version({1, 2, 3, 4, 5, 6});
    // Only the main output reports to out_events_; the daughter output is opened without a
    // callback, so sending on it must work without one.
    ASSERT_EQ(midi_.OpenOut(&main_, 0, out_events_.Callback()), kMmNoError);
    ASSERT_EQ(midi_.OpenOut(&daughter_, 1, nullptr), kMmNoError);
  }
  uint16_t Send(MidiHandle out, const Bytes& bytes) {
    return midi_.LongMsg(out, bytes.data(), bytes.size());
  }

  VirtualMidiSystem midi_;
  sorcom_emu::Synth* synth_ = nullptr;
  Recorder out_events_;
  MidiHandle main_ = 0;
  MidiHandle daughter_ = 0;
};

TEST_F(VirtualMidiWired, MessagesReachTheWiredPortOfTheSynth) {
  // The bytes of a short message are packed low byte first, so this is logged as 90 3C 40 and the
  // next one as B0 5B 28.
  EXPECT_EQ(midi_.ShortMsg(main_, 0x403C90), kMmNoError);
  EXPECT_EQ(midi_.ShortMsg(daughter_, 0x285BB0), kMmNoError);
  const Bytes block = {0xF0, 0x00, 0x01, 0x03, 0x11, 0xF7};
  EXPECT_EQ(Send(daughter_, block), kMmNoError);
  EXPECT_EQ(Send(main_, kVersionQuery), kMmNoError);

  const std::vector<sorcom_emu::LoggedMessage> log = synth_->Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].port, sorcom_emu::Port::kMain);
  EXPECT_TRUE(log[0].is_short);
  EXPECT_EQ(log[0].bytes, (Bytes{0x90, 0x3C, 0x40}));
  EXPECT_EQ(log[1].port, sorcom_emu::Port::kDaughter);
  EXPECT_EQ(log[1].bytes, (Bytes{0xB0, 0x5B, 0x28}));
  EXPECT_EQ(log[2].port, sorcom_emu::Port::kDaughter);
  EXPECT_FALSE(log[2].is_short);
  EXPECT_EQ(log[2].bytes, block);
  EXPECT_EQ(log[3].port, sorcom_emu::Port::kMain);
  EXPECT_EQ(log[3].bytes, kVersionQuery);
  EXPECT_EQ(synth_->controller(0, 0x5B), 0);  // the daughterboard's controller is not the synth's

  // The output callback hears of each finished long message, on the calling thread.
  const auto done = out_events_.Of(MidiEvent::kOutDone);
  // One event from four sends: the short message on this output reports nothing, and the daughter
  // output has no callback.
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].handle, main_);
  EXPECT_EQ(done[0].bytes, kVersionQuery);
}

TEST_F(VirtualMidiWired, AStrayOutputSwallowsWhatItIsSent) {
  const int stray = midi_.AddOutput("Somebody Else's Port", -1, kVirtualPortNone, 0);
  ASSERT_GE(stray, 0);
  MidiHandle handle = 0;
  ASSERT_EQ(midi_.OpenOut(&handle, static_cast<uint16_t>(stray), nullptr), kMmNoError);
  EXPECT_EQ(midi_.ShortMsg(handle, 0x403C90), kMmNoError);
  EXPECT_EQ(Send(handle, kVersionQuery), kMmNoError);
  EXPECT_TRUE(synth_->Log().empty());
}

TEST_F(VirtualMidiWired, ARefusedTransmissionIsAnError) {
  // This fault hits put frames only, so the version query sent afterwards still goes through.
  synth_->set_fault(sorcom_emu::Fault::kRefusePuts);
  // Put item of an empty program record (22 bytes: kind 3, number 0): 26 packed bytes.
  Bytes put = {0xF0, 0x07, 0x21, 0x01, 0x03, 0x01, 0x40};
  // 22 bytes are 176 bits, which need 26 groups of seven. With the five bytes of the frame head
  // that makes 31 before the closing 0xF7. Kind 3 and number 0 pack to 01 40, and the rest is
  // zero.
  put.resize(31, 0x00);
  put.push_back(0xF7);
  EXPECT_EQ(Send(main_, put), kMmError);
  EXPECT_EQ(Send(main_, kVersionQuery), kMmNoError);  // anything else still goes
  EXPECT_EQ(midi_.LongMsg(main_, nullptr, 4), kMmInvalidParam);
}

TEST_F(VirtualMidiWired, RepliesArriveOnlyWhileTheInputIsStarted) {
  Recorder in_events;
  MidiHandle in = 0;
  ASSERT_EQ(midi_.OpenIn(&in, 0, in_events.Callback()), kMmNoError);

  ASSERT_EQ(Send(main_, kVersionQuery), kMmNoError);
  // Without this wait the empty check could pass merely because the reply had not arrived yet.
  midi_.WaitForDeliveries();
  EXPECT_TRUE(in_events.Events().empty());  // open but not started: dropped

  ASSERT_EQ(midi_.StartIn(in), kMmNoError);
  ASSERT_EQ(Send(main_, kVersionQuery), kMmNoError);
  midi_.WaitForDeliveries();
  auto events = in_events.Events();
  // Exactly one event, so the reply dropped before the start was not kept and handed over later.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].handle, in);
  EXPECT_EQ(events[0].event, MidiEvent::kInLongData);
  EXPECT_EQ(events[0].bytes, kVersionReply);

  ASSERT_EQ(midi_.StopIn(in), kMmNoError);
  ASSERT_EQ(Send(main_, kVersionQuery), kMmNoError);
  midi_.WaitForDeliveries();
  EXPECT_EQ(in_events.Events().size(), 1u);

  // The synth's replies go to the input wired to it, not to the output's callback.
  EXPECT_TRUE(out_events_.Of(MidiEvent::kInLongData).empty());
}

TEST_F(VirtualMidiWired, ADelayedReplyIsDroppedByACloseOrAResetOfItsInput) {
  // The reply is long on its way, so only the drop keeps it from arriving: without it
  // WaitForDeliveries would wait it out and the port would hear it.
  synth_->set_reply_delay_ms(1000);
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset, started again" : "closed, opened again");
    Recorder first;
    MidiHandle in = 0;
    ASSERT_EQ(midi_.OpenIn(&in, 0, first.Callback()), kMmNoError);
    ASSERT_EQ(midi_.StartIn(in), kMmNoError);
    ASSERT_EQ(Send(main_, kVersionQuery), kMmNoError);

    Recorder second;
    // A reset keeps the handle valid, while closing and opening again gives one to use in its
    // place. Either way the input must be started again, since the reset stops it too.
    MidiHandle again = in;
    if (reset) {
      ASSERT_EQ(midi_.ResetIn(in), kMmNoError);
    } else {
      ASSERT_EQ(midi_.CloseIn(in), kMmNoError);
      ASSERT_EQ(midi_.OpenIn(&again, 0, second.Callback()), kMmNoError);
    }
    ASSERT_EQ(midi_.StartIn(again), kMmNoError);
    midi_.WaitForDeliveries();
    // Both recorders are checked: the late reply may reach neither the old callback nor the one
    // that now has the same device.
    EXPECT_TRUE(first.Events().empty());
    EXPECT_TRUE(second.Events().empty());
    // Frees device 0 for the second pass, which opens it again.
    ASSERT_EQ(midi_.CloseIn(again), kMmNoError);
  }
}

TEST_F(VirtualMidiWired, CloseWaitsForARunningCallback) {
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false;
  // Written on the MIDI thread and read here without the mutex, so it has to be atomic.
  std::atomic<bool> finished{false};
  MidiHandle in = 0;
  ASSERT_EQ(midi_.OpenIn(&in, 0,
                         [&](MidiHandle, const MidiMessage&) {
                           {
                             std::lock_guard<std::mutex> guard(mu);
                             entered = true;
                           }
                           cv.notify_all();
                           // Gives a Close that does not wait the time to return first.
                           std::this_thread::sleep_for(std::chrono::milliseconds(50));
                           finished = true;
                         }),
            kMmNoError);
  ASSERT_EQ(midi_.StartIn(in), kMmNoError);
  ASSERT_EQ(midi_.InjectShort(0, 0x403C90), kMmNoError);
  {
    std::unique_lock<std::mutex> guard(mu);
    // Closing before the callback has begun could just drop the message and prove nothing. Waiting
    // for entered makes sure that CloseIn comes while the callback is running or has just
    // finished.
    cv.wait(guard, [&] { return entered; });
  }
  EXPECT_EQ(midi_.CloseIn(in), kMmNoError);
  EXPECT_TRUE(finished);
}

TEST_F(VirtualMidiWired, ACallbackMayCloseItsOwnPort) {
  MidiHandle in = 0;
  std::atomic<int> closed{-1};
  ASSERT_EQ(
      midi_.OpenIn(&in, 0,
                   [&](MidiHandle handle, const MidiMessage&) { closed = midi_.CloseIn(handle); }),
      kMmNoError);
  ASSERT_EQ(midi_.StartIn(in), kMmNoError);
  ASSERT_EQ(midi_.InjectShort(0, 0x90), kMmNoError);
  ASSERT_EQ(midi_.InjectShort(0, 0x80), kMmNoError);  // comes after the close: dropped
  midi_.WaitForDeliveries();
  EXPECT_EQ(closed, kMmNoError);
  EXPECT_EQ(midi_.StartIn(in), kMmInvalidHandle);
}

TEST_F(VirtualMidiWired, InjectedInputIsDeliveredLikeAnyOther) {
  Recorder in_events;
  MidiHandle in = 0;
  ASSERT_EQ(midi_.OpenIn(&in, 0, in_events.Callback()), kMmNoError);
  // Injecting into an input that is not started succeeds, but the message is dropped, just like a
  // reply from the synth.
  ASSERT_EQ(midi_.InjectShort(0, 0x403C91), kMmNoError);
  midi_.WaitForDeliveries();
  EXPECT_TRUE(in_events.Events().empty());
  ASSERT_EQ(midi_.StartIn(in), kMmNoError);
  ASSERT_EQ(midi_.InjectShort(0, 0x403C91), kMmNoError);
  ASSERT_EQ(midi_.InjectLong(0, kVersionReply.data(), kVersionReply.size()), kMmNoError);
  midi_.WaitForDeliveries();
  const auto events = in_events.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, MidiEvent::kInData);
  // Short input keeps the packed form it was injected in, and the order of injection is kept
  // across short and long messages.
  EXPECT_EQ(events[0].message, 0x403C91u);
  EXPECT_EQ(events[1].event, MidiEvent::kInLongData);
  EXPECT_EQ(events[1].bytes, kVersionReply);
  EXPECT_EQ(midi_.InjectShort(1, 0x90), kMmBadDeviceId);

  // A reset stops the input too.
  ASSERT_EQ(midi_.ResetIn(in), kMmNoError);
  ASSERT_EQ(midi_.InjectShort(0, 0x90), kMmNoError);
  midi_.WaitForDeliveries();
  EXPECT_EQ(in_events.Events().size(), 2u);
}

TEST(VirtualMidiRouting, EachSynthAnswersOnItsOwnInput) {
  VirtualMidiSystem midi;
  // Removes the default synth and its ports, so the indexes below start from 0.
  ASSERT_TRUE(midi.ClearDevices());
  const int a = midi.AddSynth();
  const int b = midi.AddSynth();
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  ASSERT_EQ(midi.AddOutput("DMQ Pro Main Synth Out 1", a, kVirtualPortMain, 0), 0);
  ASSERT_EQ(midi.AddOutput("DMQ Pro Main Synth Out 2", b, kVirtualPortMain, 0), 1);
  ASSERT_EQ(midi.AddInput("DMQ Pro Main Synth In 1", a, 0), 0);
  ASSERT_EQ(midi.AddInput("DMQ Pro Main Synth In 2", b, 0), 1);
  // Only the second synth gets this version, so the reply also shows which of the two answered.
  midi.EmulatedSynth(b)->set_version({1, 2, 3, 4, 5, 6});

  Recorder in_a, in_b;
  MidiHandle out_b = 0, handle_a = 0, handle_b = 0;
  ASSERT_EQ(midi.OpenOut(&out_b, 1, nullptr), kMmNoError);
  ASSERT_EQ(midi.OpenIn(&handle_a, 0, in_a.Callback()), kMmNoError);
  ASSERT_EQ(midi.OpenIn(&handle_b, 1, in_b.Callback()), kMmNoError);
  ASSERT_EQ(midi.StartIn(handle_a), kMmNoError);
  ASSERT_EQ(midi.StartIn(handle_b), kMmNoError);
  ASSERT_EQ(midi.LongMsg(out_b, kVersionQuery.data(), kVersionQuery.size()), kMmNoError);
  midi.WaitForDeliveries();
  EXPECT_TRUE(in_a.Events().empty());
  ASSERT_EQ(in_b.Events().size(), 1u);
  EXPECT_EQ(in_b.Events()[0].bytes, kVersionReply);
  // The query must not have reached the other synth at all, not merely have gone unanswered.
  EXPECT_TRUE(midi.EmulatedSynth(a)->Log().empty());
}

Bytes Command(uint16_t tag, uint16_t command, uint8_t volume) {
  return {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(command),
          static_cast<uint8_t>(command >> 8), volume};
}

TEST(VirtualMidiDriver, MasterVolumeCommand) {
  VirtualMidiSystem midi;
  sorcom_emu::Synth* synth = midi.EmulatedSynth(0);
  synth->set_master_volume(90);

  Bytes set = Command(kDriverCommandTag, kDriverSetMasterVolume, 77);
  // A driver command travels through the capability call. The stated size is 1 although the record
  // has five bytes, so the size cannot be taken as the length of the buffer here.
  EXPECT_EQ(midi.GetInCaps(0, set.data(), 1), kMmNoError);
  EXPECT_EQ(synth->master_volume(), 77);

  // 0xEE is a filler that the answer must replace. The final comparison expects 77 in its place
  // and the tag and command unchanged.
  Bytes get = Command(kDriverCommandTag, kDriverGetMasterVolume, 0xEE);
  EXPECT_EQ(midi.GetInCaps(0, get.data(), 1), kMmNoError);
  EXPECT_EQ(get, Command(kDriverCommandTag, kDriverGetMasterVolume, 77));
}

TEST(VirtualMidiDriver, CommandsTheDriverDoesNotTakeLeaveEverythingAlone) {
  struct Case {
    const char* what;
    Bytes record;
    bool driver_knows;
    uint16_t device;
    uint16_t expected;
  };
  const Case cases[] = {
      {"wrong tag", Command(kDriverCommandTag ^ 1, kDriverGetMasterVolume, 0xEE), true, 0,
       kMmInvalidParam},
      {"unknown command", Command(kDriverCommandTag, 32, 0xEE), true, 0, kMmInvalidParam},
      {"driver of another make", Command(kDriverCommandTag, kDriverGetMasterVolume, 0xEE), false, 0,
       kMmInvalidParam},
      {"set on a driver of another make", Command(kDriverCommandTag, kDriverSetMasterVolume, 5),
       false, 0, kMmInvalidParam},
      {"stray input", Command(kDriverCommandTag, kDriverGetMasterVolume, 0xEE), true, 1,
       kMmInvalidParam},
      {"bad device", Command(kDriverCommandTag, kDriverGetMasterVolume, 0xEE), true, 2,
       kMmBadDeviceId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualMidiSystem midi;
    ASSERT_EQ(midi.AddInput("Keyboard", -1, 0), 1);
    ASSERT_TRUE(midi.SetDriverKnowsVolume(0, c.driver_knows));
    midi.EmulatedSynth(0)->set_master_volume(90);
    Bytes record = c.record;
    EXPECT_EQ(midi.GetInCaps(c.device, record.data(), 1), c.expected);
    EXPECT_EQ(record, c.record);
    EXPECT_EQ(midi.EmulatedSynth(0)->master_volume(), 90);
  }
}

TEST(VirtualMidiDeviceSet, ChangesAreCheckedAndRefusedOnceFrozen) {
  VirtualMidiSystem midi;
  MidiHandle open = 0;
  ASSERT_EQ(midi.OpenOut(&open, 0, nullptr), kMmNoError);
  ASSERT_TRUE(midi.ClearDevices());
  EXPECT_EQ(midi.NumOutDevices(), 0);
  EXPECT_EQ(midi.NumInDevices(), 0);
  EXPECT_EQ(midi.NumSynths(), 0);
  EXPECT_EQ(midi.ShortMsg(open, 0x90), kMmInvalidHandle);  // its device is gone

  EXPECT_EQ(midi.AddOutput("x", 0, kVirtualPortMain, 0), -1);  // no synth 0 yet
  ASSERT_EQ(midi.AddSynth(), 0);
  struct Case {
    int synth;
    int port;
    bool accepted;
  };
  const Case outputs[] = {
      {0, kVirtualPortMain, true},
      {0, kVirtualPortDaughter, true},
      {-1, kVirtualPortNone, true},
      {0, kVirtualPortNone, false},
      {-1, kVirtualPortMain, false},
      {1, kVirtualPortMain, false},
      {0, 3, false},
      {-2, kVirtualPortNone, false},
  };
  for (const Case& c : outputs) {
    SCOPED_TRACE(testing::Message() << c.synth << "/" << c.port);
    EXPECT_EQ(midi.AddOutput("Out", c.synth, c.port, 0) >= 0, c.accepted);
  }
  EXPECT_EQ(midi.NumOutDevices(), 3);
  EXPECT_EQ(midi.AddInput("In", 0, 0), 0);
  EXPECT_EQ(midi.AddInput("Keyboard", -1, 0), 1);
  EXPECT_EQ(midi.AddInput("In", 1, 0), -1);
  EXPECT_FALSE(midi.SetDriverKnowsVolume(1, false));

  sorcom_emu::Synth* synth = midi.EmulatedSynth(0);
  EXPECT_FALSE(midi.frozen());
  midi.Freeze();
  EXPECT_TRUE(midi.frozen());
  EXPECT_FALSE(midi.ClearDevices());
  EXPECT_EQ(midi.AddSynth(), -1);
  EXPECT_EQ(midi.AddOutput("Out", 0, kVirtualPortMain, 0), -1);
  EXPECT_EQ(midi.AddInput("In", 0, 0), -1);
  EXPECT_FALSE(midi.SetDriverKnowsVolume(0, false));
  EXPECT_EQ(midi.NumOutDevices(), 3);
  EXPECT_EQ(midi.NumInDevices(), 2);
  EXPECT_EQ(midi.EmulatedSynth(0), synth);  // the synths stay reachable
}

TEST(VirtualMidiHost, SerialisedLogKeepsWholeEntriesInOrder) {
  VirtualMidiSystem midi;
  MidiHandle main = 0, daughter = 0;
  ASSERT_EQ(midi.OpenOut(&main, 0, nullptr), kMmNoError);
  ASSERT_EQ(midi.OpenOut(&daughter, 1, nullptr), kMmNoError);
  ASSERT_EQ(midi.ShortMsg(main, 0x0005C0), kMmNoError);
  ASSERT_EQ(midi.LongMsg(daughter, kVersionQuery.data(), kVersionQuery.size()), kMmNoError);
  const sorcom_emu::Synth& synth = *midi.EmulatedSynth(0);

  const Bytes expected = {1, 0, 2, 0, 0,    0,    0xC0, 0x05, 2,    1,
                          6, 0, 0, 0, 0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7};
  EXPECT_EQ(SerializeSynthLog(synth, nullptr, 0), expected.size());
  Bytes whole(expected.size() + 3, 0xAA);
  EXPECT_EQ(SerializeSynthLog(synth, whole.data(), whole.size()), expected.size());
  EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 20), expected);
  EXPECT_EQ(whole[20], 0xAA);

  Bytes cut(expected.size() - 1, 0xAA);  // the second entry does not fit whole
  EXPECT_EQ(SerializeSynthLog(synth, cut.data(), cut.size()), expected.size());
  EXPECT_EQ(Bytes(cut.begin(), cut.begin() + 8), Bytes(expected.begin(), expected.begin() + 8));
  EXPECT_EQ(cut[8], 0xAA);
}

TEST(VirtualMidiHost, FaultCodes) {
  const std::pair<int, sorcom_emu::Fault> known[] = {
      {0, sorcom_emu::Fault::kNone},         {1, sorcom_emu::Fault::kSilent},
      {2, sorcom_emu::Fault::kRefusePuts},   {3, sorcom_emu::Fault::kShortReply},
      {4, sorcom_emu::Fault::kGarbledReply},
  };
  for (const auto& [code, fault] : known) {
    sorcom_emu::Fault out = sorcom_emu::Fault::kGarbledReply;
    if (code == 4) out = sorcom_emu::Fault::kNone;
    EXPECT_TRUE(EmulatorFaultFromCode(code, &out));
    EXPECT_EQ(out, fault);
  }
  sorcom_emu::Fault out = sorcom_emu::Fault::kSilent;
  EXPECT_FALSE(EmulatorFaultFromCode(5, &out));
  EXPECT_FALSE(EmulatorFaultFromCode(-1, &out));
  EXPECT_EQ(out, sorcom_emu::Fault::kSilent);
}

}  // namespace
}  // namespace sorcom
