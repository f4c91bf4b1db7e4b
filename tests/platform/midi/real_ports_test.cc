// The library end to end over real ports: sorcom-synth runs as a program on JACK (a dummy
// JACK server), on pseudo-terminals or on FIFOs (the raw MIDI backend's byte-stream
// devices), and, when scripts/netjack has set one up, on a second JACK server joined to
// the library's by netjack (RemoteJack); the library finds it by its port names or
// aliases, and the discovery, report, control, item, bank read, sample download, bank
// send and halt exchanges are checked against the bytes in the program's own traffic log.
// Then the program goes away in the middle of a session. On JACK at its smallest period,
// large replies still arrive and the library's ports never close a loop in JACK's graph;
// with caps on events and periods both writers keep to them and both readers put cut
// messages together again.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bank/item_record.h"
#include "bankfile/bank_from_synth.h"
#include "bankfile/bank_send.h"
#include "frame/app.h"
#include "platform/posix_platform.h"
#include "platform/task_lock.h"
#include "sample/send_wave.h"
#include "support/fresh_library.h"
#include "support/synth_process.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"
#include "synth/commands.h"
#include "synth/controls.h"
#include "synth/discovery.h"
#include "synth/synth.h"

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::SynthLogEntry;

enum class Wire { kJack, kPty, kFifos, kRemoteJack };

std::string WireName(const ::testing::TestParamInfo<Wire>& info) {
  switch (info.param) {
    case Wire::kJack:
      return "Jack";
    case Wire::kPty:
      return "PseudoTerminal";
    case Wire::kFifos:
      return "Fifos";
    case Wire::kRemoteJack:
      return "RemoteJack";
  }
  return "";
}

// The wires of this machine: the remote JACK server only where scripts/netjack made one.
std::vector<Wire> WiresHere() {
  std::vector<Wire> wires = {Wire::kJack, Wire::kPty, Wire::kFifos};
  if (testing::RemoteJackFromEnvironment()) wires.push_back(Wire::kRemoteJack);
  return wires;
}

bool IsJack(Wire wire) { return wire == Wire::kJack || wire == Wire::kRemoteJack; }

// An item record: 22-byte header (kind, reserved, number, data length, name), then data.
Bytes ItemRecord(uint8_t kind, uint16_t number, const Bytes& data) {
  Bytes r(22 + data.size(), 0);
  r[0] = kind;
  r[2] = static_cast<uint8_t>(number);
  r[3] = static_cast<uint8_t>(number >> 8);
  r[4] = static_cast<uint8_t>(data.size());
  r[5] = static_cast<uint8_t>(data.size() >> 8);
  const char name[] = "Real port map";
  std::copy(name, name + sizeof(name) - 1, r.begin() + 6);
  std::copy(data.begin(), data.end(), r.begin() + 22);
  return r;
}

// The record the synth gives back for (kind, number), `size` bytes long; empty when the get
// fails.
Bytes Fetched(CSynth& synth, uint8_t kind, uint16_t number, size_t size) {
  Bytes back(size);
  if (GetItem(synth, kind, number, back.data(), static_cast<uint32_t>(back.size())) != 0) return {};
  return back;
}

bool Contains(const std::vector<SynthLogEntry>& log, const std::string& port,
              const std::string& kind, const Bytes& bytes) {
  for (const SynthLogEntry& e : log) {
    if (e.port == port && e.kind == kind && e.bytes == bytes && !e.discarded) return true;
  }
  return false;
}

struct Shown {
  std::string text;
};

int RecordBox(uint16_t, const char* text, const char*, unsigned, unsigned, void* user) {
  static_cast<std::vector<Shown>*>(user)->push_back({text});
  return kIdOk;
}

class RealPortsTest : public ::testing::TestWithParam<Wire> {
 protected:
  RealPortsTest() : platform(PosixPlatform::Options{dir.path(), dir.path()}), app(platform) {
    platform.SetMessageBoxHandler(&RecordBox, &shown);
  }

  // Starts sorcom-synth on the wire with `options`, then scans with the backend for it.
  void Start(std::vector<std::string> options) {
    dir.Write("sorcom.ini", "[Timeouts]\nDMQ Pro Main Synth Out 1=2000\n");
    const std::string client = testing::UniqueSynthClient();
    std::string error;
    if (GetParam() == Wire::kRemoteJack) {
      // The library's server is the link's other end, $JACK_DEFAULT_SERVER.
      jack = std::make_unique<testing::JackServer>();
      ASSERT_TRUE(jack->problem().empty()) << jack->problem();
      const std::optional<testing::RemoteJack> remote = testing::RemoteJackFromEnvironment();
      ASSERT_TRUE(remote.has_value());
      ASSERT_TRUE(process.StartRemote(options, client, *remote, &error)) << error;
    } else if (GetParam() == Wire::kJack) {
      jack = std::make_unique<testing::JackServer>();
      ASSERT_TRUE(jack->problem().empty()) << jack->problem();
      options.push_back("--jack=" + client);
    } else if (GetParam() == Wire::kPty) {
      options.push_back("--pty");
      options.push_back("--map=" + dir.File("sorcom-midi.ini"));
    } else {
      // A FIFO per direction and port, as a raw MIDI device's two directions would be.
      for (const char* name : {"to-main", "from-main", "to-daughter"}) {
        ASSERT_EQ(mkfifo(dir.File(name).c_str(), 0600), 0);
      }
      options.push_back("--raw-in=" + dir.File("to-main"));
      options.push_back("--raw-out=" + dir.File("from-main"));
      options.push_back("--raw-daughter=" + dir.File("to-daughter"));
      options.push_back("--map=" + dir.File("sorcom-midi.ini"));
    }
    if (GetParam() != Wire::kRemoteJack) {
      ASSERT_TRUE(process.Start(options, &error)) << error;
    }
    ASSERT_TRUE(platform.ChooseMidiBackend(IsJack(GetParam()) ? "jack" : "alsa"));
    app.InitInstance();
    guard = std::make_unique<TaskGuard>(app.lock());
    FindSynths(app);
    synth = app.Synth(0);
    ASSERT_NE(synth, nullptr) << (shown.empty() ? "" : shown.front().text);
  }

  testing::TempDir dir;
  PosixPlatform platform;
  CSorcomApp app;
  std::vector<Shown> shown;
  std::unique_ptr<testing::JackServer> jack;
  testing::SynthProcess process;
  std::unique_ptr<TaskGuard> guard;
  CSynth* synth = nullptr;
};

TEST_P(RealPortsTest, DiscoveryReportsControlsAndItemsReachTheSynthProgram) {
  Start({"--synth-version=020304050607", "--configuration=150000,3", "--memory=90000,800000"});
  EXPECT_EQ(app.m_nSynths, 1);
  EXPECT_STREQ(synth->name(), "Sorvello 1");
  EXPECT_NE(synth->m_hDaughterOut, 0) << "the daughterboard port is found by its name";
  EXPECT_TRUE(shown.empty());

  EXPECT_EQ(ReportVersion(*synth), (std::array<uint8_t, 6>{2, 3, 4, 5, 6, 7}));
  const ReportPair configuration = ReportConfiguration(*synth);
  EXPECT_EQ(configuration.first, 150000u);
  EXPECT_EQ(configuration.second, 3u);
  EXPECT_EQ(ReportFreeMemory(*synth).first, 90000u);

  SetTuning(*synth, 3, 100);
  SetDaughterReverbLevel(*synth, 40);

  const Bytes record = ItemRecord(1, 140, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0x80, 0x7F});
  EXPECT_EQ(QueryItem(*synth, 1, 140), -1);
  EXPECT_NE(PutItem(*synth, record.data(), static_cast<uint32_t>(record.size())), 0);
  EXPECT_EQ(QueryItem(*synth, 1, 140), static_cast<int32_t>(record.size()));
  EXPECT_EQ(Fetched(*synth, 1, 140, record.size()), record);

  bool ok = false;
  const std::vector<SynthLogEntry> log = process.Log(&ok);
  ASSERT_TRUE(ok);
  for (const Bytes& m : {Bytes{0xB3, 0x64, 0x01}, Bytes{0xB3, 0x65, 0x00}, Bytes{0xB3, 0x26, 0x7F},
                         Bytes{0xB3, 0x06, 0x7F}}) {
    EXPECT_TRUE(Contains(log, "main", "short", m));
  }
  EXPECT_TRUE(Contains(log, "daughter", "short", Bytes{0xB0, 0x5B, 0x28}));
  // The version report's request: the bare frame with command 10.
  EXPECT_TRUE(Contains(log, "main", "sysex", Bytes{0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7}));
  size_t puts = 0;
  for (const SynthLogEntry& e : log) {
    if (e.kind == "sysex" && e.bytes.size() > 5 && e.bytes[4] == 3) ++puts;
  }
  EXPECT_EQ(puts, 1u) << "one put reached the synth";
}

TEST_P(RealPortsTest, ADownloadStreamWithEightBitBytesArrivesWhole) {
  Start({});
  // Header {number 400, length 8192 + 16} packed, then two raw blocks of every byte value,
  // then the 16-byte trailer and F7, each its own transmission as the library sends them.
  const uint32_t length = 2 * 4096 + 16;
  const uint8_t unpacked[6] = {
      0x90, 0x01, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0, 0};
  uint64_t bits = 0;
  for (uint8_t b : unpacked) bits = (bits << 8) | b;
  bits <<= 1;
  Bytes header = {0xF0, 0x07, 0x21, 0x01, 0x05};
  for (int k = 6; k >= 0; --k) header.push_back(static_cast<uint8_t>((bits >> (7 * k)) & 0x7F));
  Bytes block(4096);
  for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<uint8_t>(k * 7);
  Bytes trailer(16, 0);
  trailer.push_back(0xF7);
  MidiSystem& midi = platform.Midi();
  ASSERT_EQ(midi.LongMsg(synth->m_hMidiOut, header.data(), header.size()), kMmNoError);
  ASSERT_EQ(midi.LongMsg(synth->m_hMidiOut, block.data(), block.size()), kMmNoError);
  ASSERT_EQ(midi.LongMsg(synth->m_hMidiOut, block.data(), block.size()), kMmNoError);
  ASSERT_EQ(midi.LongMsg(synth->m_hMidiOut, trailer.data(), trailer.size()), kMmNoError);
  // A query after it is answered, so the stream ended where it should.
  EXPECT_EQ(QueryItem(*synth, 1, 140), -1);

  Bytes whole = header;
  whole.insert(whole.end(), block.begin(), block.end());
  whole.insert(whole.end(), block.begin(), block.end());
  whole.insert(whole.end(), trailer.begin(), trailer.end());
  bool ok = false;
  const std::vector<SynthLogEntry> log = process.Log(&ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(Contains(log, "main", "sysex", whole)) << [&] {
    std::string seen;
    for (const SynthLogEntry& e : log) {
      seen += e.port + " " + e.kind + (e.discarded ? " discarded " : " ") +
              std::to_string(e.bytes.size()) + " bytes\n";
    }
    return seen;
  }();
}

TEST_P(RealPortsTest, TheSynthProgramGoingAwayFailsTheExchangeAndNothingElse) {
  Start({});
  ASSERT_EQ(QueryItem(*synth, 1, 140), -1);
  ASSERT_TRUE(process.Stop());
  EXPECT_EQ(QueryItem(*synth, 1, 140), -2);
  EXPECT_EQ(ReportVersion(*synth), (std::array<uint8_t, 6>{}));
  SetTuning(*synth, 0, 0);  // nothing hears it, nothing breaks
  synth->ClosePorts();
  EXPECT_EQ(synth->m_hMidiOut, 0);
}

// A synth that answers after the library has given up: its late replies reach the input
// while the next exchange waits. Each export must get its own answer or its failure
// answer; the sequence puts requests next to each other whose answers would be told
// apart if one took the other's (version and configuration, items of other lengths, an
// empty item and an occupied one, a query and a get).
TEST_P(RealPortsTest, ASlowSynthsLateRepliesAnswerNoOtherRequest) {
  Start({"--synth-version=020304050607", "--configuration=150000,3", "--memory=90000,800000",
         "--reply-delay=400"});
  synth->m_nTimeout = 3000;  // patient while the items go in
  const Bytes keymap = ItemRecord(1, 140, Bytes(30, 0x11));
  const Bytes program = ItemRecord(3, 7, Bytes(6, 0x22));
  for (const Bytes& r : {keymap, program}) {
    ASSERT_NE(PutItem(*synth, r.data(), static_cast<uint32_t>(r.size())), 0);
  }
  const int32_t keymap_size = static_cast<int32_t>(keymap.size());
  const int32_t program_size = static_cast<int32_t>(program.size());
  const int64_t free_patch = ReportFreeMemory(*synth).first;  // less what the items took
  ASSERT_LT(free_patch, 90000);

  synth->m_nTimeout = 250;  // every reply now comes after its exchange has given up
  using Answers = std::vector<int64_t>;
  struct Step {
    const char* what;
    std::function<int64_t()> call;
    Answers own_or_failure;  // its own answer first, then its failure answer
  };
  Bytes back(program.size());
  const std::array<uint8_t, 6> version{2, 3, 4, 5, 6, 7};
  const Step steps[] = {
      {"version", [&] { return int64_t{ReportVersion(*synth) == version}; }, {1, 0}},
      {"configuration", [&] { return int64_t{ReportConfiguration(*synth).first}; }, {150000, 0}},
      {"free memory", [&] { return int64_t{ReportFreeMemory(*synth).first}; }, {free_patch, 0}},
      {"keymap 140", [&] { return int64_t{QueryItem(*synth, 1, 140)}; }, {keymap_size, -2}},
      {"program 7", [&] { return int64_t{QueryItem(*synth, 3, 7)}; }, {program_size, -2}},
      {"empty keymap 141", [&] { return int64_t{QueryItem(*synth, 1, 141)}; }, {-1, -2}},
      {"keymap 140 again", [&] { return int64_t{QueryItem(*synth, 1, 140)}; }, {keymap_size, -2}},
      {"empty keymap 142", [&] { return int64_t{QueryItem(*synth, 1, 142)}; }, {-1, -2}},
      {"empty program 8", [&] { return int64_t{QueryItem(*synth, 3, 8)}; }, {-1, -2}},
      {"program 7 fetched",
       [&] {
         const int32_t r = GetItem(*synth, 3, 7, back.data(), static_cast<uint32_t>(back.size()));
         return r == 0 ? int64_t{back == program} : int64_t{r};
       },
       {1, -2}},
      {"configuration again", [&] { return int64_t{ReportConfiguration(*synth).second}; }, {3, 0}},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Step& s : steps) {
      const int64_t got = s.call();
      EXPECT_TRUE(got == s.own_or_failure[0] || got == s.own_or_failure[1])
          << s.what << " answered " << got << " (round " << round << ")";
    }
  }

  // Once the synth is given time again, every request has its own answer.
  synth->m_nTimeout = 3000;
  for (const Step& s : steps) EXPECT_EQ(s.call(), s.own_or_failure[0]) << s.what << ", patient";
}

// The whole bank read over the wire: the synth's items, among them a keymap whose reply is
// larger than a period's buffer at 64 frames, arrive whole; slots the synth has nothing
// in are emptied.
TEST_P(RealPortsTest, ABankReadMirrorsWhatTheSynthHolds) {
  Start({});
  const Bytes records[] = {ItemRecord(3, 7, Bytes(30, 0x21)), ItemRecord(1, 140, Bytes(510, 0x5A)),
                           ItemRecord(2, 400, Bytes(24, 0x03))};
  for (const Bytes& r : records) {
    ASSERT_NE(PutItem(*synth, r.data(), static_cast<uint32_t>(r.size())), 0);
  }
  synth->m_bank.Clear();
  const Bytes stale = ItemRecord(3, 9, Bytes(8, 0x77));
  synth->m_bank.programs().StoreCopy(9, stale.data(), stale.size());
  ReadBankFromSynth(app, 0);
  const SlotTable* tables[] = {&synth->m_bank.programs(), &synth->m_bank.keymaps(),
                               &synth->m_bank.sample_headers()};
  const int slots[] = {7, 140, 400};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(slots[k]);
    ASSERT_TRUE(tables[k]->IsOccupied(slots[k]));
    EXPECT_EQ(Bytes(tables[k]->BlockOf(slots[k]),
                    tables[k]->BlockOf(slots[k]) + tables[k]->SizeOf(slots[k])),
              records[k]);
  }
  EXPECT_FALSE(synth->m_bank.programs().IsOccupied(9)) << "the synth holds no program 9";
  EXPECT_EQ(
      synth->m_bank.NumPrograms() + synth->m_bank.NumKeymaps() + synth->m_bank.NumSampleHeaders(),
      3);
}

// A WAV file downloaded into a sample number and then the synth bank sent: the download's
// 4096-byte blocks of 8-bit data reach the synth byte for byte, each time, and the synth
// then holds the bank's header, keymap and program.
TEST_P(RealPortsTest, ASampleDownloadAndABankSendReachTheSynthWhole) {
  Start({});
  // 4500 frames of 16 bits: blocks of 4096, 4096 and 808 bytes.
  const Bytes samples = wavtest::PatternBytes(9000, 7);
  const std::string wav =
      wavtest::MakeSoxWavFromSamples(dir.path(), "tone.wav", 16, 1, 22050, samples);
  ASSERT_EQ(SendWavToSampleSlot(*synth, wav.c_str(), 60, 0, 400, -1), 0);
  ASSERT_EQ(QueryItem(*synth, 2, 400), 46) << "the sample header followed the data";

  const Bytes keymap = ItemRecord(1, 150, Bytes(510, 0x11));
  const Bytes program = ItemRecord(3, 12, Bytes(30, 0x22));
  synth->m_bank.keymaps().StoreCopy(150, keymap.data(), keymap.size());
  synth->m_bank.programs().StoreCopy(12, program.data(), program.size());
  ASSERT_EQ(SendBankToSynth(*synth), kResultOk);
  EXPECT_EQ(QueryItem(*synth, 1, 150), static_cast<int32_t>(keymap.size()));
  EXPECT_EQ(Fetched(*synth, 3, 12, program.size()), program);

  bool ok = false;
  const std::vector<SynthLogEntry> log = process.Log(&ok);
  ASSERT_TRUE(ok);
  size_t downloads = 0;
  for (const SynthLogEntry& e : log) {
    if (e.kind != "sysex" || e.bytes.size() < 12 || e.bytes[4] != 5) continue;
    ++downloads;
    EXPECT_FALSE(e.discarded);
    ASSERT_EQ(e.bytes.size(), 12 + samples.size() + 17);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), e.bytes.begin() + 12));
    EXPECT_EQ(e.bytes.back(), 0xF7);
  }
  EXPECT_EQ(downloads, 2u) << "once by itself, once with the bank";
}

// Another client halts while a bank read waits for the synth: the read ends after the
// slot in hand, the ports close, and the next exchange opens them again and is answered.
TEST_P(RealPortsTest, AHaltFromAnotherClientEndsABankReadAndTheNextExchangeReopens) {
  Start({});
  platform.AttachClient();
  std::mutex mu;
  std::condition_variable cv;
  int exchanges = 0;
  synth->m_exchangeObserver = [&](const CSynth::Exchange&) {
    std::lock_guard<std::mutex> hold(mu);
    ++exchanges;
    cv.notify_all();
  };
  std::thread other([&] {
    {
      std::unique_lock<std::mutex> hold(mu);
      cv.wait(hold, [&] { return exchanges >= 40; });
    }
    TaskGuard lock(app.lock());  // taken while the read waits for a reply
    EXPECT_EQ(HaltAllProcesses(app), 0);
  });
  ReadBankFromSynth(app, 0);
  other.join();
  synth->m_exchangeObserver = nullptr;
  EXPECT_LT(exchanges, 100) << "the read stopped soon after the halt";
  EXPECT_EQ(synth->m_hMidiOut, 0);
  app.m_bHalt = 0;
  EXPECT_EQ(QueryItem(*synth, 1, 140), -1);
  EXPECT_NE(synth->m_hMidiOut, 0);
}

INSTANTIATE_TEST_SUITE_P(Wires, RealPortsTest, ::testing::ValuesIn(WiresHere()), WireName);

// The JACK ports the library holds, by client: each entry is whether that port receives.
std::vector<std::pair<std::string, bool>> LibraryPorts() {
  std::vector<std::pair<std::string, bool>> found;
  jack_status_t status{};
  jack_client_t* probe = jack_client_open("sorcom-probe", JackNoStartServer, &status);
  if (probe == nullptr) return found;
  const char** ports = jack_get_ports(probe, "^sorcom(-in)?:", JACK_DEFAULT_MIDI_TYPE, 0);
  for (size_t k = 0; ports != nullptr && ports[k] != nullptr; ++k) {
    jack_port_t* port = jack_port_by_name(probe, ports[k]);
    const bool receives = port != nullptr && (jack_port_flags(port) & JackPortIsInput) != 0;
    found.emplace_back(ports[k], receives);
  }
  if (ports != nullptr) jack_free(ports);
  jack_client_close(probe);
  return found;
}

// JACK at the smallest period the library is meant for, where a period's MIDI buffer is
// smaller than a keymap's reply: the reply still arrives whole. The library's sending
// ports sit in the client "sorcom" and its receiving ports in "sorcom-in", so a request
// and its reply never form a loop in JACK's graph.
TEST(RealPortsJack, AtSixtyFourFramesLargeRepliesArriveAndSendingAndReceivingPortsAreApart) {
  testing::JackServer jack(64);
  ASSERT_TRUE(jack.problem().empty()) << jack.problem();
  testing::TempDir dir;
  dir.Write("sorcom.ini", "[Timeouts]\nDMQ Pro Main Synth Out 1=2000\n");
  testing::SynthProcess process;
  std::string error;
  ASSERT_TRUE(process.Start({"--jack=" + testing::UniqueSynthClient()}, &error)) << error;
  PosixPlatform platform(PosixPlatform::Options{dir.path(), dir.path()});
  CSorcomApp app(platform);
  ASSERT_TRUE(platform.ChooseMidiBackend("jack"));
  app.InitInstance();
  TaskGuard guard(app.lock());
  FindSynths(app);
  CSynth* synth = app.Synth(0);
  ASSERT_NE(synth, nullptr);

  const std::vector<std::pair<std::string, bool>> ports = LibraryPorts();
  size_t sending = 0, receiving = 0;
  for (const auto& [name, receives] : ports) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.rfind(receives ? "sorcom-in:" : "sorcom:", 0), 0u);
    ++(receives ? receiving : sending);
  }
  EXPECT_EQ(sending, 2u) << "the main and daughterboard outputs";
  EXPECT_EQ(receiving, 1u) << "the main input";

  // Records from a few bytes up to the largest keymap, whose reply is 614 bytes.
  for (const size_t data : {size_t{11}, size_t{200}, size_t{510}}) {
    SCOPED_TRACE(data);
    Bytes payload(data);
    for (size_t k = 0; k < data; ++k) payload[k] = static_cast<uint8_t>(k * 13 + data);
    const Bytes record = ItemRecord(1, 141, payload);
    EXPECT_NE(PutItem(*synth, record.data(), static_cast<uint32_t>(record.size())), 0);
    EXPECT_EQ(Fetched(*synth, 1, 141, record.size()), record);
  }
}

// A JACK client that records every event arriving at its input port with the number of
// the period it came in; the process callback only copies into room made beforehand.
class EventRecorder {
 public:
  struct Event {
    uint64_t period;
    size_t offset;  // into bytes()
    size_t size;
  };
  EventRecorder() : events_(1 << 16), bytes_(1 << 20) {}
  ~EventRecorder() {
    if (client_ != nullptr) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  // Listens to `port`; false when that cannot be set up.
  bool Listen(const std::string& name, const std::string& port) {
    jack_status_t status{};
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) return false;
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (in_ == nullptr) return false;
    jack_set_process_callback(client_, &EventRecorder::Process, this);
    if (jack_activate(client_) != 0) return false;
    if (jack_connect(client_, port.c_str(), jack_port_name(in_)) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the graph takes it in
    return true;
  }
  std::vector<Event> Events() const {
    return std::vector<Event>(events_.begin(), events_.begin() + count_.load());
  }
  Bytes All() const {
    Bytes all;
    for (const Event& e : Events()) {
      all.insert(all.end(), bytes_.begin() + e.offset, bytes_.begin() + e.offset + e.size);
    }
    return all;
  }

 private:
  // The writer's process thread filled `from` in JACK's shared memory and JACK handed it
  // to this client through its own futexes, which ThreadSanitizer does not see; the copy
  // is left uninstrumented so that hand-over is not taken for a race.
  __attribute__((no_sanitize("thread"))) static void CopyFromJack(const uint8_t* from, size_t size,
                                                                  uint8_t* to) {
    for (size_t k = 0; k < size; ++k) to[k] = from[k];
  }

  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<EventRecorder*>(arg);
    void* buffer = jack_port_get_buffer(self->in_, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t k = 0; k < count; ++k) {
      jack_midi_event_t event;
      const size_t n = self->count_.load();
      if (jack_midi_event_get(&event, buffer, k) != 0 || n == self->events_.size() ||
          self->used_ + event.size > self->bytes_.size()) {
        continue;
      }
      CopyFromJack(event.buffer, event.size, self->bytes_.data() + self->used_);
      self->events_[n] = {self->period_, self->used_, event.size};
      self->used_ += event.size;
      self->count_.store(n + 1);
    }
    ++self->period_;
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  std::vector<Event> events_;
  Bytes bytes_;
  size_t used_ = 0;
  uint64_t period_ = 0;
  std::atomic<size_t> count_{0};
};

// The JACK writers of the library (capped through [JACK Limits] of the port-name mapping,
// for sorcom-synth's client) and of sorcom-synth (--jack-limits): every event and every
// period keeps to the caps, and the messages are put together again at the other end.
// Without caps every message is one event, as between two local clients.
TEST(RealPortsJack, CappedWritersKeepToTheirLimitsAndCutMessagesArriveWhole) {
  struct Case {
    const char* what;
    const char* library;  // "" for no caps
    const char* synth;
    size_t library_event, library_period, synth_event, synth_period;  // 0: one event a message
  };
  const Case cases[] = {
      {"no caps", "", "0,0", 0, 0, 0, 0},
      {"netjack2-like", "4, 60", "4,40", 4, 60, 4, 40},
      {"period only", "0, 100", "0,50", 100, 100, 50, 50},
      {"odd sizes", "5, 48", "7,77", 5, 48, 7, 77},
  };
  testing::JackServer jack(64);
  ASSERT_TRUE(jack.problem().empty()) << jack.problem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    dir.Write("sorcom.ini", "[Timeouts]\nDMQ Pro Main Synth Out 1=2000\n");
    const std::string client = testing::UniqueSynthClient();
    if (*c.library != '\0') {
      dir.Write("sorcom-midi.ini", "[JACK Limits]\n" + client + " = " + c.library + "\n");
    }
    testing::SynthProcess process;
    std::string error;
    ASSERT_TRUE(
        process.Start({"--jack=" + client, std::string("--jack-limits=") + c.synth}, &error))
        << error;
    testing::ScopedEnv map("SORCOM_MIDI_MAP", dir.File("sorcom-midi.ini").c_str());
    PosixPlatform platform(PosixPlatform::Options{dir.path(), dir.path()});
    CSorcomApp app(platform);
    ASSERT_TRUE(platform.ChooseMidiBackend("jack"));
    app.InitInstance();
    TaskGuard guard(app.lock());
    FindSynths(app);
    CSynth* synth = app.Synth(0);
    ASSERT_NE(synth, nullptr);
    EventRecorder replies;
    // What the library sends to the synth's main port comes from its own port; listen there.
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("sorcom-probe", JackNoStartServer, &status);
    ASSERT_NE(probe, nullptr);
    const char** feeding = jack_port_get_all_connections(
        probe, jack_port_by_name(probe, process.Port("main").c_str()));
    ASSERT_NE(feeding, nullptr);
    std::string library_port;
    for (size_t k = 0; feeding[k] != nullptr; ++k) {
      if (std::string(feeding[k]).rfind("sorcom:", 0) == 0) library_port = feeding[k];
    }
    jack_free(feeding);
    jack_client_close(probe);
    ASSERT_FALSE(library_port.empty());
    EventRecorder sent;
    ASSERT_TRUE(sent.Listen("recorder-sent", library_port));
    ASSERT_TRUE(replies.Listen("recorder-replies", process.Port("replies")));

    // A keymap of 510 data bytes: a 614-byte put, and a reply of the same size to its get.
    Bytes payload(510);
    for (size_t k = 0; k < payload.size(); ++k) payload[k] = static_cast<uint8_t>(k * 29 + 3);
    const Bytes record = ItemRecord(1, 141, payload);
    ASSERT_NE(PutItem(*synth, record.data(), static_cast<uint32_t>(record.size())), 0);
    EXPECT_EQ(Fetched(*synth, 1, 141, record.size()), record)
        << "the synth's cut reply was put together again";
    bool ok = false;
    const std::vector<SynthLogEntry> log = process.Log(&ok);
    ASSERT_TRUE(ok);
    Bytes put;
    for (const SynthLogEntry& e : log) {
      if (e.kind == "sysex" && e.bytes.size() > 5 && e.bytes[4] == 3 && !e.discarded) put = e.bytes;
    }
    EXPECT_EQ(put.size(), kFrameHeaderSize + PackedSize(record.size()) + 1)
        << "the library's cut put was put together again";
    const Bytes all = sent.All();
    EXPECT_NE(std::search(all.begin(), all.end(), put.begin(), put.end()), all.end())
        << "the events that left the library carry the put, in order";

    const auto check = [](const EventRecorder& recorder, size_t event_cap, size_t period_cap,
                          const char* who) {
      SCOPED_TRACE(who);
      const std::vector<EventRecorder::Event> events = recorder.Events();
      ASSERT_FALSE(events.empty());
      std::map<uint64_t, size_t> per_period;
      size_t largest = 0;
      for (const auto& e : events) {
        per_period[e.period] += e.size;
        largest = std::max(largest, e.size);
      }
      if (event_cap == 0) {
        EXPECT_GT(largest, 600u) << "a whole message is one event";
        return;
      }
      EXPECT_LE(largest, event_cap);
      for (const auto& [period, bytes] : per_period) EXPECT_LE(bytes, period_cap) << period;
    };
    check(sent, c.library_event, c.library_period, "library");
    check(replies, c.synth_event, c.synth_period, "sorcom-synth");
  }
}

// Ports that JACK knows under an alias given by hand (jack_alias, as for the ports a network
// link brings in) are the devices of that name; JACK's own "driver:device/port" aliases
// are not names, and the mapping still renames a port by any of its names.
TEST(RealPortsJack, AnAliasGivenByHandNamesThePortsDevice) {
  struct Case {
    const char* what;
    std::vector<std::string> main_aliases;  // of the synth's main port, in order
    const char* map;
    const char* synth;
  };
  const Case cases[] = {
      {"own name", {}, "", "Sorvello 1"},
      {"alias", {"DMQ Pro Main Synth Out 2"}, "", "Sorvello 2"},
      {"JACK's own alias first",
       {"alsa_pcm:card/midi_out_3", "DMQ Pro Main Synth Out 2"},
       "",
       "Sorvello 2"},
      {"only JACK's own alias", {"x:DMQ Pro Main Synth Out 3"}, "", "Sorvello 1"},
      {"renamed by its alias",
       {"link-port-7"},
       "[Port Names]\nlink-port-7 = DMQ Pro Main Synth Out 2\n",
       "Sorvello 2"},
  };
  testing::JackServer jack(256);
  ASSERT_TRUE(jack.problem().empty()) << jack.problem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    dir.Write("sorcom-midi.ini", c.map);
    testing::ScopedEnv map("SORCOM_MIDI_MAP", dir.File("sorcom-midi.ini"));
    testing::SynthProcess process;
    std::string error;
    ASSERT_TRUE(process.Start({"--jack=" + testing::UniqueSynthClient()}, &error)) << error;
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("sorcom-probe", JackNoStartServer, &status);
    ASSERT_NE(probe, nullptr);
    jack_port_t* main = jack_port_by_name(probe, process.Port("main").c_str());
    jack_port_t* replies = jack_port_by_name(probe, process.Port("replies").c_str());
    ASSERT_NE(main, nullptr);
    for (const std::string& alias : c.main_aliases) {
      ASSERT_EQ(jack_port_set_alias(main, alias.c_str()), 0);
    }
    // The reply port answers to the same port number as the main port's alias.
    if (std::string(c.synth) == "Sorvello 2") {
      ASSERT_EQ(jack_port_set_alias(replies, "DMQ Pro Main Synth In 2"), 0);
    }
    jack_client_close(probe);
    PosixPlatform platform(PosixPlatform::Options{dir.path(), dir.path()});
    CSorcomApp app(platform);
    ASSERT_TRUE(platform.ChooseMidiBackend("jack"));
    app.InitInstance();
    TaskGuard guard(app.lock());
    FindSynths(app);
    ASSERT_EQ(app.m_nSynths, 1);
    EXPECT_STREQ(app.Synth(0)->name(), c.synth);
    EXPECT_EQ(QueryItem(*app.Synth(0), 1, 140), -1) << "it answers through those ports";
  }
}

// A mapping that names JACK ports the server does not have (a link that is down, a typo)
// says which at the scan; the ports that are there are still found, and mapped ports that
// exist, ALSA's names and plain names are not named.
TEST(RealPortsJack, AMappingNamingPortsThatAreNotThereSaysWhichAtTheScan) {
  testing::JackServer jack(256);
  ASSERT_TRUE(jack.problem().empty()) << jack.problem();
  testing::SynthProcess process;
  std::string error;
  ASSERT_TRUE(process.Start({"--jack=" + testing::UniqueSynthClient()}, &error)) << error;
  testing::TempDir dir;
  dir.Write("sorcom-midi.ini", "[Port Names]\n" + process.Port("main") +
                                   " = DMQ Pro Main Synth Out 1\n"
                                   "remote:midi_to_slave_1 = DMQ Pro Main Synth Out 2\n"
                                   "hw:1,0,0 = DMQ Pro Main Synth Out 3\n"
                                   "link-port-7 = DMQ Pro Main Synth Out 4\n");
  testing::ScopedEnv map("SORCOM_MIDI_MAP", dir.File("sorcom-midi.ini"));
  PosixPlatform platform(PosixPlatform::Options{dir.path(), dir.path()});
  std::vector<Shown> shown;
  platform.SetMessageBoxHandler(&RecordBox, &shown);
  CSorcomApp app(platform);
  ASSERT_TRUE(platform.ChooseMidiBackend("jack"));
  app.InitInstance();
  {
    TaskGuard guard(app.lock());
    FindSynths(app);
  }
  EXPECT_EQ(app.m_nSynths, 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "The MIDI port-name mapping names ports that are not there: no JACK port is named "
            "remote:midi_to_slave_1 (for DMQ Pro Main Synth Out 2).");
}

// Backends that cannot start: the user is told, and there are no devices.
TEST(MidiBackendChoice, AnUnknownBackendOrAMissingServerLeavesNoDevicesAndSaysSo) {
  struct Case {
    const char* backend;
    const char* map;
    const char* says;
  };
  const Case cases[] = {
      {"beos", "", "the MIDI backend 'beos' is unknown"},
      {"jack", "", "the JACK server is not running"},
      {"jack", "[JACK Limits]\nremote = 4, 64\nremote:midi_to_slave_2 = four\n",
       "[JACK Limits] remote:midi_to_slave_2 = four: expected bytes per event and bytes per "
       "period"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    testing::ScopedEnv server("JACK_DEFAULT_SERVER", "sorcom-nobody-listens");
    testing::TempDir dir;
    dir.Write("sorcom-midi.ini", c.map);
    testing::ScopedEnv map("SORCOM_MIDI_MAP", dir.File("sorcom-midi.ini"));
    PosixPlatform platform(PosixPlatform::Options{dir.path(), dir.path()});
    std::vector<Shown> shown;
    platform.SetMessageBoxHandler(&RecordBox, &shown);
    CSorcomApp app(platform);
    app.InitInstance();
    ASSERT_TRUE(platform.ChooseMidiBackend(c.backend));
    EXPECT_EQ(platform.ActiveVirtualMidi(), nullptr);
    {
      TaskGuard guard(app.lock());
      FindSynths(app);
    }
    EXPECT_EQ(app.m_nSynths, 0);
    EXPECT_EQ(platform.Midi().NumOutDevices(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("No MIDI devices are available: "), std::string::npos);
    EXPECT_NE(shown[0].text.find(c.says), std::string::npos) << shown[0].text;
    EXPECT_FALSE(platform.ChooseMidiBackend("virtual")) << "the backend is fixed once started";
  }
}

}  // namespace
}  // namespace sorcom
