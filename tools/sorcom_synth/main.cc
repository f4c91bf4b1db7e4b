// sorcom-synth: the emulated synth as a program on real ports, so the library can be run
// end to end over JACK or over a raw byte stream (a pseudo-terminal or a FIFO pair, which
// stands in for a raw MIDI device). It answers as the emulated synth does, optionally at
// MIDI wire speed, and prints the messages it received on request (SIGUSR1) and at exit.
//
// Standard output: the ports, one per line ("main ...", "daughter ...", "replies ..."),
// then "ready"; after each log request "log N" once the log (N messages) is written.
#include <getopt.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "emulator/synth.h"
#include "platform/files/replace_file.h"
#include "platform/midi/midi_stream_parser.h"
#include "program_doc.h"
#include "tools/sorcom_synth/wire.h"

namespace {

using Clock = std::chrono::steady_clock;
using sorcom_emu::Port;

// 31,250 baud, ten bits a byte.
constexpr auto kWireByteTime = std::chrono::microseconds(320);
// The size limit handed to the main port's parser, 64 MiB, because that port also takes raw sample
// downloads; the daughterboard's parser gets 64 KiB.
constexpr size_t kMaxDownload = 64u * 1024 * 1024;

// The help text, made from the description the manual page is made from.
const std::string kUsage = sorcom_manual::UsageText(sorcom_manual::SorcomSynthDoc());

// Reads two numbers parted by a comma. Base 0 lets each be decimal, 0x hex or octal with a leading
// zero: "0x10,32" gives 16 and 32. The outputs are written only after both halves have parsed, so
// a false return leaves them untouched.
bool ParsePair(const char* text, uint32_t* first, uint32_t* second) {
  char* end = nullptr;
  const unsigned long a = std::strtoul(text, &end, 0);
  // An unmoved end means no number was read, as in ",5"; the comma test refuses a lone "7".
  if (end == text || *end != ',') return false;
  const char* rest = end + 1;
  const unsigned long b = std::strtoul(rest, &end, 0);
  if (end == rest || *end != '\0') return false;
  *first = static_cast<uint32_t>(a);
  *second = static_cast<uint32_t>(b);
  return true;
}

// Turns each pair of hex digits into one byte, in order: "010203040506" gives 1, 2, 3, 4, 5, 6. On
// false the leading bytes may already be overwritten, so main parses into a local array and passes
// it to the synth only on success.
bool ParseVersion(const char* text, std::array<uint8_t, 6>* version) {
  if (std::strlen(text) != 12) return false;
  for (size_t k = 0; k < 6; ++k) {
    // The pair is copied out and terminated, since strtoul would otherwise run on through the
    // digits that follow.
    const char pair[3] = {text[2 * k], text[2 * k + 1], '\0'};
    char* end = nullptr;
    (*version)[k] = static_cast<uint8_t>(std::strtoul(pair, &end, 16));
    // strtoul stops at the first character that is not a hex digit, so "1G" ends one short and is
    // refused.
    if (end != pair + 2) return false;
  }
  return true;
}

bool ParseFault(const std::string& name, sorcom_emu::Fault* fault) {
  static const std::pair<const char*, sorcom_emu::Fault> kFaults[] = {
      {"none", sorcom_emu::Fault::kNone},
      {"silent", sorcom_emu::Fault::kSilent},
      {"refuse-puts", sorcom_emu::Fault::kRefusePuts},
      {"short-reply", sorcom_emu::Fault::kShortReply},
      {"garbled-reply", sorcom_emu::Fault::kGarbledReply}};
  // The match is exact, case included; an unknown name leaves *fault as it was.
  for (const auto& [text, value] : kFaults) {
    if (name == text) {
      *fault = value;
      return true;
    }
  }
  return false;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    // Room for the longest piece: a blank, two digits and the terminating null. The blank goes
    // before each byte but the first, so F0 and 7E give "F0 7E".
    char hex[4];
    std::snprintf(hex, sizeof(hex), text.empty() ? "%02X" : " %02X", b);
    text += hex;
  }
  return text;
}

// One line per message: port, kind, "discarded" when the synth did not act on it, bytes.
size_t WriteLog(const sorcom_emu::Synth& synth, const std::string& where) {
  std::string text;
  // The lines and the count below come from this one vector, so they agree even if more messages
  // arrive meanwhile.
  const std::vector<sorcom_emu::LoggedMessage> log = synth.Log();
  for (const sorcom_emu::LoggedMessage& m : log) {
    text += m.port == Port::kDaughter ? "daughter " : "main ";
    text += m.is_short ? "short " : "sysex ";
    if (m.discarded) text += "discarded ";
    text += Hex(m.bytes) + "\n";
  }
  // Text and count line go through the same stdio stream, so the log lands ahead of its "log N"
  // line.
  if (where == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    sorcom::FileError error = sorcom::FileError::kNone;
    if (!sorcom::ReplaceFileContents(sorcom::DefaultFileSystem(), where, text.data(), text.size(),
                                     &error)) {
      std::fprintf(stderr, "sorcom-synth: %s: %s\n", where.c_str(), sorcom::FileErrorText(error));
    }
  }
  // Comes after the write, so a program that asked with SIGUSR1 can wait for this line before it
  // opens the file.
  std::printf("log %zu\n", log.size());
  std::fflush(stdout);
  return log.size();
}

// Replies leave after the reply delay (and their own wire time when paced), in order.
class ReplySender {
 public:
  // The thread starts in the body, when all members are built, because Run uses the mutex, the
  // condition and the queue at once.
  ReplySender(sorcom_synth::Wire& wire, bool pace) : wire_(wire), pace_(pace) {
    thread_ = std::thread([this] { Run(); });
  }
  // Replies still queued are dropped, but one that Run has already taken out is still sent, as
  // join waits for it. The wire must therefore outlive this object.
  ~ReplySender() {
    {
      // Setting the flag under the mutex keeps Run from missing the wake between its test of
      // stopping_ and its wait.
      std::lock_guard<std::mutex> guard(mu_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Queue(std::vector<uint8_t> reply, std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> guard(mu_);
    // The due time is fixed on arrival. Run looks only at the front entry, so replies leave in the
    // order they were queued, whatever their due times.
    queue_.push_back({Clock::now() + delay, std::move(reply)});
    wake_.notify_all();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> guard(mu_);
    while (!stopping_) {
      if (queue_.empty()) {
        wake_.wait(guard);
        continue;
      }
      // The wait can end early, through a new reply or the destructor, so the loop goes round and
      // tests everything again.
      if (Clock::now() < queue_.front().first) {
        wake_.wait_until(guard, queue_.front().first);
        continue;
      }
      std::vector<uint8_t> reply = std::move(queue_.front().second);
      queue_.pop_front();
      // The lock is released for the sleep and the send, which may both take long, so that Queue
      // does not hold up its caller. Order is still kept, since only this thread takes replies
      // out.
      guard.unlock();
      // Wire time comes on top of the delay: two 10-byte replies queued together with a delay of 5
      // ms leave after about 8.2 and 11.4 ms.
      if (pace_) std::this_thread::sleep_for(kWireByteTime * reply.size());
      wire_.Send(reply);
      guard.lock();
    }
  }

  sorcom_synth::Wire& wire_;
  const bool pace_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::pair<Clock::time_point, std::vector<uint8_t>>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

void WriteMap(const std::string& path, int n, const std::vector<std::string>& described) {
  std::string main_path;
  std::string daughter_path;
  std::string replies_path;
  for (const std::string& line : described) {
    const size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    const std::string value = line.substr(blank + 1);
    (key == "main" ? main_path : key == "daughter" ? daughter_path : replies_path) = value;
  }
  if (replies_path.empty()) replies_path = main_path;  // a pseudo-terminal goes both ways
  std::string map = "; written by sorcom-synth\n[Raw Outputs]\n" + sorcom_synth::MainOutName(n) +
                    " = " + main_path + "\n";
  if (!daughter_path.empty())
    map += sorcom_synth::DaughterOutName(n) + " = " + daughter_path + "\n";
  map += "[Raw Inputs]\n" + sorcom_synth::MainInName(n) + " = " + replies_path + "\n";
  sorcom::FileError error = sorcom::FileError::kNone;
  if (!sorcom::ReplaceFileContents(sorcom::DefaultFileSystem(), path, map.data(), map.size(),
                                   &error)) {
    std::fprintf(stderr, "sorcom-synth: %s: %s\n", path.c_str(), sorcom::FileErrorText(error));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string jack_client;
  bool use_jack = false;
  bool ptys = false;
  std::string raw_in;
  std::string raw_out;
  std::string raw_daughter;
  std::string map_path;
  std::string log_path;
  int port_number = 1;
  bool pace = false;
  sorcom::JackLimits jack_limits;
  size_t drop_over = 0;
  sorcom_emu::Synth synth;

  enum {
    kJack = 256,
    kPty,
    kRawIn,
    kRawOut,
    kRawDaughter,
    kPort,
    kVersion,
    kConfiguration,
    kMemory,
    kReplyDelay,
    kFault,
    kPace,
    kJackLimits,
    kDropEventsOver,
    kMap,
    kLog,
    kHelp
  };
  static const option kOptions[] = {
      {"jack", optional_argument, nullptr, kJack},
      {"pty", no_argument, nullptr, kPty},
      {"raw-in", required_argument, nullptr, kRawIn},
      {"raw-out", required_argument, nullptr, kRawOut},
      {"raw-daughter", required_argument, nullptr, kRawDaughter},
      {"port", required_argument, nullptr, kPort},
      {"synth-version", required_argument, nullptr, kVersion},
      {"configuration", required_argument, nullptr, kConfiguration},
      {"memory", required_argument, nullptr, kMemory},
      {"reply-delay", required_argument, nullptr, kReplyDelay},
      {"fault", required_argument, nullptr, kFault},
      {"pace", no_argument, nullptr, kPace},
      {"jack-limits", required_argument, nullptr, kJackLimits},
      {"drop-events-over", required_argument, nullptr, kDropEventsOver},
      {"map", required_argument, nullptr, kMap},
      {"log", required_argument, nullptr, kLog},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0}};
  const auto fail = [](const std::string& what) {
    std::fprintf(stderr, "sorcom-synth: %s\n%s", what.c_str(), kUsage.c_str());
    return 2;
  };
  for (int c; (c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
    uint32_t a = 0;
    uint32_t b = 0;
    switch (c) {
      case kJack:
        use_jack = true;
        jack_client = optarg != nullptr ? optarg : "sorcom-synth";
        break;
      case kPty:
        ptys = true;
        break;
      case kRawIn:
        raw_in = optarg;
        break;
      case kRawOut:
        raw_out = optarg;
        break;
      case kRawDaughter:
        raw_daughter = optarg;
        break;
      case kPort: {
        char* end = nullptr;
        const long n = std::strtol(optarg, &end, 10);
        if (end == optarg || *end != '\0' || n < 0 || n > 99) return fail("bad port number");
        port_number = static_cast<int>(n);
        break;
      }
      case kVersion: {
        std::array<uint8_t, 6> version{};
        if (!ParseVersion(optarg, &version)) return fail("bad version (12 hex digits)");
        synth.set_version(version);
        break;
      }
      case kConfiguration:
        if (!ParsePair(optarg, &a, &b)) return fail("bad configuration (A,B)");
        synth.set_configuration(a, b);
        break;
      case kMemory:
        if (!ParsePair(optarg, &a, &b)) return fail("bad memory sizes (PATCH,SAMPLE)");
        synth.set_memory_sizes(a, b);
        break;
      case kReplyDelay: {
        char* end = nullptr;
        const unsigned long ms = std::strtoul(optarg, &end, 10);
        if (end == optarg || *end != '\0') return fail("bad reply delay");
        synth.set_reply_delay_ms(static_cast<uint32_t>(ms));
        break;
      }
      case kFault: {
        sorcom_emu::Fault fault{};
        if (!ParseFault(optarg, &fault)) return fail("unknown fault");
        synth.set_fault(fault);
        break;
      }
      case kPace:
        pace = true;
        break;
      case kJackLimits: {
        const std::optional<sorcom::JackLimits> parsed = sorcom::ParseJackLimits(optarg);
        if (!parsed) return fail("bad JACK limits (EVENT or EVENT,PERIOD bytes)");
        jack_limits = *parsed;
        break;
      }
      case kDropEventsOver: {
        char* end = nullptr;
        const unsigned long n = std::strtoul(optarg, &end, 10);
        if (end == optarg || *end != '\0') return fail("bad event size");
        drop_over = n;
        break;
      }
      case kMap:
        map_path = optarg;
        break;
      case kLog:
        log_path = optarg;
        break;
      case kHelp:
        std::fputs(kUsage.c_str(), stdout);
        return 0;
      default:
        return fail("unknown option");
    }
  }
  const int wires = (use_jack ? 1 : 0) + (ptys ? 1 : 0) + (!raw_in.empty() ? 1 : 0);
  if (wires != 1) return fail("give exactly one of --jack, --pty, --raw-in/--raw-out");
  if (!raw_in.empty() && raw_out.empty()) return fail("--raw-in needs --raw-out");

  // Signals are taken by the main thread alone, with sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGHUP}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<sorcom_synth::Wire> wire =
      use_jack ? sorcom_synth::MakeJackWire(jack_client, port_number, jack_limits, drop_over)
               : sorcom_synth::MakeStreamWire(raw_in, raw_out, raw_daughter, ptys);
  auto sender = std::make_unique<ReplySender>(*wire, pace);
  synth.SetReplySink([&](std::vector<uint8_t> reply) {
    sender->Queue(std::move(reply), std::chrono::milliseconds(synth.reply_delay_ms()));
  });

  // What arrives is parsed as the synth's own input does: the main port knows the raw
  // sample-download stream.
  sorcom::MidiStreamParser main_parser(
      kMaxDownload, true,
      {[&](uint32_t m) { synth.ReceiveShort(Port::kMain, m); },
       [&](const uint8_t* data, size_t size) { synth.ReceiveLong(Port::kMain, data, size); }});
  sorcom::MidiStreamParser daughter_parser(
      64 * 1024, false,
      {[&](uint32_t m) { synth.ReceiveShort(Port::kDaughter, m); },
       [&](const uint8_t* data, size_t size) { synth.ReceiveLong(Port::kDaughter, data, size); }});
  Clock::time_point wire_free = Clock::now();
  std::string error;
  const bool started = wire->Start(
      [&](Port port, const uint8_t* data, size_t size) {
        if (pace) {
          wire_free = std::max(wire_free, Clock::now()) + kWireByteTime * size;
          std::this_thread::sleep_until(wire_free);
        }
        (port == Port::kMain ? main_parser : daughter_parser).Feed(data, size);
      },
      &error);
  if (!started) {
    std::fprintf(stderr, "sorcom-synth: %s\n", error.c_str());
    wire->Stop();
    sender.reset();
    return 1;
  }
  const std::vector<std::string> described = wire->Describe();
  for (const std::string& line : described) std::printf("%s\n", line.c_str());
  if (!map_path.empty() && !use_jack) WriteMap(map_path, port_number, described);
  std::printf("ready\n");
  std::fflush(stdout);

  for (;;) {
    int received = 0;
    if (sigwait(&signals, &received) != 0) continue;
    if (received == SIGUSR1) {
      if (!log_path.empty()) WriteLog(synth, log_path);
      continue;
    }
    break;
  }
  // Nothing arrives any more, then nothing is sent any more, then the ports go.
  wire->Stop();
  sender.reset();
  if (!log_path.empty()) WriteLog(synth, log_path);
  wire.reset();
  return 0;
}
