// The raw MIDI backend over byte-stream devices (FIFOs standing in for raw MIDI ports) and
// the port-name mapping that names them: enumeration and renames, open errors, the bytes
// written, what an input reports from garbage and an endless SysEx, and a writer or reader
// that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi/alsa_rawmidi.h"
#include "platform/midi/midi_port_map.h"
#include "support/temp_dir.h"

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

// The input mixes both comment signs, CRLF, stray blanks and section names in other letter case. B
// is listed before A so that a sorted result would fail. A line without an equals sign, an unknown
// section and a key with an empty value must add nothing, which is why raw_inputs ends with one
// entry.
TEST(MidiPortMap, SectionsKeepTheirOrderAndRenamesMatchWithoutCase) {
  const MidiPortMap map = ParseMidiPortMap(
      "; comment\n[port names]\r\n system:midi_playback_1 = DMQ Pro Main Synth Out 1 \n"
      "no equals sign\n[Raw Outputs]\nB out = /tmp/b\nA out=/tmp/a\n[Other]\nx = y\n"
      "[RAW INPUTS]\n# comment\nIn = /tmp/in\nempty =\n");
  // Rename takes several candidate names and falls back to its last argument. Here the second
  // candidate matches; on the next line the name lacks its "system:" prefix, and a partial match
  // does not count.
  EXPECT_EQ(map.Rename({"nothing", "SYSTEM:MIDI_PLAYBACK_1"}, "kept"), "DMQ Pro Main Synth Out 1");
  EXPECT_EQ(map.Rename({"midi_playback_1"}, "kept"), "kept");
  ASSERT_EQ(map.raw_outputs.size(), 2u);
  EXPECT_EQ(map.raw_outputs[0], (std::pair<std::string, std::string>{"B out", "/tmp/b"}));
  EXPECT_EQ(map.raw_outputs[1].first, "A out");
  ASSERT_EQ(map.raw_inputs.size(), 1u);
  EXPECT_EQ(map.raw_inputs[0].second, "/tmp/in");
  // A file that cannot be read gives a map without raw outputs.
  EXPECT_TRUE(ReadMidiPortMap("/nonexistent/sorcom-midi.ini").raw_outputs.empty());
}

// What an input has reported. The callback fills it while the test waits, so both lists are
// touched only under mu.
struct Received {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<Bytes> sysex;
  std::vector<uint32_t> shorts;
};

// The callback keeps the bare pointer, so the Received must outlive the last message the input can
// report. In the test below it is declared after the backend and goes first, hence the CloseIn
// before the end.
MidiCallback Record(Received* r) {
  return [r](MidiHandle, const MidiMessage& m) {
    std::lock_guard<std::mutex> guard(r->mu);
    if (m.event == MidiEvent::kInLongData) r->sysex.emplace_back(m.data, m.data + m.size);
    if (m.event == MidiEvent::kInData) r->shorts.push_back(m.message);
    r->changed.notify_all();
  };
}

class RawMidiTest : public ::testing::Test {
 protected:
  // Two FIFOs act as the ports. "Gone Out" points at a path that is never created, which gives a
  // device that is listed but cannot be opened.
  RawMidiTest() {
    to_synth = dir.File("to-synth");
    from_synth = dir.File("from-synth");
    mkfifo(to_synth.c_str(), 0600);
    mkfifo(from_synth.c_str(), 0600);
    map.raw_outputs = {{"DMQ Pro Main Synth Out 1", to_synth}, {"Gone Out", dir.File("nothing")}};
    map.raw_inputs = {{"Synth In", from_synth}};
    map.renames = {{"Synth In", "DMQ Pro Main Synth In 1"}};
    // The far side: reads what the library writes, writes what the library reads.
    far_read = open(to_synth.c_str(), O_RDWR | O_NONBLOCK);
    // On Linux, opening a FIFO for both reading and writing does not wait for a peer. This end
    // stays blocking, so a large write proceeds as the input drains it, while far_read is
    // non-blocking so that an empty FIFO cannot hang the test.
    far_write = open(from_synth.c_str(), O_RDWR);
  }
  ~RawMidiTest() override {
    // A test that closes an end early sets it to -1, so it is not closed twice.
    if (far_read >= 0) close(far_read);
    if (far_write >= 0) close(far_write);
  }

  // Waits for the input to have reported `count` SysEx messages (bounded).
  bool WaitSysex(Received& r, size_t count) {
    std::unique_lock<std::mutex> guard(r.mu);
    return r.changed.wait_for(guard, std::chrono::seconds(5),
                              [&] { return r.sysex.size() >= count; });
  }

  testing::TempDir dir;
  std::string to_synth;
  std::string from_synth;
  MidiPortMap map;
  int far_read = -1;
  int far_write = -1;
};

TEST_F(RawMidiTest, MappedPathsAreDevicesThatCarryBytesBothWays) {
  std::string problem;
  std::unique_ptr<MidiSystem> midi = MakeRawMidiSystem(map, &problem);
  ASSERT_NE(midi, nullptr) << problem;
  // Any sound card's raw MIDI devices come first; the mapped paths follow in order.
  const uint16_t outs = midi->NumOutDevices();
  const uint16_t ins = midi->NumInDevices();
  ASSERT_GE(outs, 2);
  ASSERT_GE(ins, 1);
  const uint16_t out = static_cast<uint16_t>(outs - 2);
  const uint16_t in = static_cast<uint16_t>(ins - 1);
  uint8_t caps[kMidiOutCapsSize] = {};
  ASSERT_EQ(midi->GetOutCaps(out, caps, sizeof caps), kMmNoError);
  EXPECT_EQ(CapsProductName(caps, sizeof caps), "DMQ Pro Main Synth Out 1");
  uint8_t in_caps[kMidiInCapsSize] = {};
  ASSERT_EQ(midi->GetInCaps(in, in_caps, sizeof in_caps), kMmNoError);
  EXPECT_EQ(CapsProductName(in_caps, sizeof in_caps), "DMQ Pro Main Synth In 1");
  uint8_t command[5] = {0x5A, 0x4B, 31, 0, 0};
  EXPECT_EQ(midi->GetInCaps(in, command, 1), kMmInvalidParam) << "no driver command here";

  MidiHandle gone = 0;
  EXPECT_EQ(midi->OpenOut(&gone, static_cast<uint16_t>(outs - 1), nullptr), kMmBadDeviceId);
  EXPECT_EQ(gone, 0);

  bool done = false;
  MidiHandle h = 0;
  ASSERT_EQ(midi->OpenOut(
                &h, out,
                [&](MidiHandle, const MidiMessage& m) { done = m.event == MidiEvent::kOutDone; }),
            kMmNoError);
  MidiHandle twice = 0;
  EXPECT_EQ(midi->OpenOut(&twice, out, nullptr), kMmAllocated);
  const Bytes download = {0xF0, 0x07, 0x21, 0x01, 0x05, 0x80, 0xFF, 0x00};
  ASSERT_EQ(midi->LongMsg(h, download.data(), download.size()), kMmNoError);
  EXPECT_TRUE(done);
  ASSERT_EQ(midi->ShortMsg(h, 0x643C90), kMmNoError);
  ASSERT_EQ(midi->ShortMsg(h, 0x0005C3), kMmNoError);
  uint8_t wire[64] = {};
  const ssize_t got = read(far_read, wire, sizeof wire);
  EXPECT_EQ(Bytes(wire, wire + (got > 0 ? got : 0)),
            (Bytes{0xF0, 0x07, 0x21, 0x01, 0x05, 0x80, 0xFF, 0x00, 0x90, 0x3C, 0x64, 0xC3, 0x05}))
      << "written raw, as given; short messages by their length";
  EXPECT_EQ(midi->CloseOut(h), kMmNoError);

  Received r;
  MidiHandle ih = 0;
  ASSERT_EQ(midi->OpenIn(&ih, in, Record(&r)), kMmNoError);
  ASSERT_EQ(midi->StartIn(ih), kMmNoError);
  // Garbage, an endless SysEx far past the receive limit, then a reply in two writes.
  Bytes junk = {0x12, 0xF7, 0x85, 0xF0};
  junk.resize(junk.size() + StreamMidiSystem::kMaxInputSysex + 1000, 0x33);
  junk.push_back(0xF7);
  ASSERT_EQ(write(far_write, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
  const Bytes head = {0xF0, 0x07, 0x21, 0x01};
  const Bytes tail = {0x41, 0xF8, 0x00, 0xF7};
  ASSERT_EQ(write(far_write, head.data(), head.size()), 4);
  ASSERT_EQ(write(far_write, tail.data(), tail.size()), 4);
  ASSERT_TRUE(WaitSysex(r, 1));
  {
    std::lock_guard<std::mutex> guard(r.mu);
    EXPECT_EQ(r.sysex, (std::vector<Bytes>{{0xF0, 0x07, 0x21, 0x01, 0x41, 0x00, 0xF7}}));
    EXPECT_EQ(r.shorts, std::vector<uint32_t>{0xF8});
  }
  EXPECT_EQ(midi->CloseIn(ih), kMmNoError);
}

TEST_F(RawMidiTest, AReaderThatGoesAwayFailsTheWriteAndNothingHangs) {
  std::unique_ptr<MidiSystem> midi = MakeRawMidiSystem(map, nullptr);
  ASSERT_NE(midi, nullptr);
  const uint16_t out = static_cast<uint16_t>(midi->NumOutDevices() - 2);
  MidiHandle h = 0;
  ASSERT_EQ(midi->OpenOut(&h, out, nullptr), kMmNoError);
  // This was the only reader of the FIFO. Writing without one raises SIGPIPE, which ends a process
  // by default, so reaching the next check already shows that the failure comes back as an error
  // code.
  close(far_read);
  far_read = -1;
  const Bytes reply(16, 0x01);
  EXPECT_EQ(midi->LongMsg(h, reply.data(), reply.size()), kMmError);
  EXPECT_EQ(midi->CloseOut(h), kMmNoError);
  // With no reader at all the device cannot be opened.
  EXPECT_EQ(midi->OpenOut(&h, out, nullptr), kMmBadDeviceId);
}

// The map is empty, so only real sound cards could supply devices. Where there are some, the
// backend is made and the test has nothing to check.
TEST(RawMidi, NoDeviceAtAllIsAProblemNotAnEmptyBackend) {
  MidiPortMap none;
  std::string problem;
  std::unique_ptr<MidiSystem> midi = MakeRawMidiSystem(none, &problem);
  if (midi != nullptr) GTEST_SKIP() << "this machine has raw MIDI devices";
  EXPECT_NE(problem.find("no ALSA raw MIDI device"), std::string::npos) << problem;
}

}  // namespace
}  // namespace sorcom
