// See alsa_rawmidi.h. Every port waits in poll() on its descriptors and on an eventfd that
// Cancel() makes readable, so a blocked Read or Write ends at once when its port closes.
#include "platform/midi/alsa_rawmidi.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

namespace sorcom {
namespace {

// Lists the raw MIDI subdevices ALSA reports, adds the mapping's paths, and gives the result to a
// StreamMidiSystem, whose backend opens a port by its place in the list. PollPort holds the shared
// read and write loops; its subclasses supply one non-blocking transfer, as a byte count or
// -errno, and the descriptors to wait on. Each loop tries the transfer first and polls only when
// nothing moved. Names and devices are trimmed and ordered together, so a position means the same
// port in both lists.
uint16_t OpenError(int error) {
  switch (error) {
    case EBUSY:
      return kMmAllocated;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return kMmBadDeviceId;
    case ENOMEM:
      return kMmNoMemory;
    case EACCES:
    case EPERM:
      return kMmNotEnabled;
    default:
      return kMmError;
  }
}

// A port waited on with poll(). Subclasses read and write without blocking.
class PollPort : public MidiStreamPort {
 public:
  PollPort() : cancel_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~PollPort() override {
    if (cancel_ >= 0) close(cancel_);
  }

  // Gives no count of what went out before a failure. The stall limit starts afresh at each wait,
  // so a long dump may take far longer than kRawMidiStallMs as long as room keeps appearing.
  uint16_t Write(const uint8_t* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = WriteSome(data + done, size - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && n != -EAGAIN && n != -EINTR) return kMmError;
      if (Wait(POLLOUT, kRawMidiStallMs) <= 0) return kMmError;  // stalled or cancelled
    }
    return Drain() ? kMmNoError : kMmError;
  }

  // Reads before waiting, so bytes already there are returned even after Cancel(). Zero means the
  // end: cancelled, failed or hung up.
  size_t Read(uint8_t* buffer, size_t capacity) override {
    for (;;) {
      const ssize_t n = ReadSome(buffer, capacity);
      if (n > 0) return static_cast<size_t>(n);
      if (n < 0 && n != -EAGAIN && n != -EINTR) return 0;  // gone
      const int ready = Wait(POLLIN, -1);
      if (ready < 0) return 0;
      if (ready == 0) continue;
      if (hung_up_) {
        // The far end is gone: drain what is left, then report the end once.
        const ssize_t last = ReadSome(buffer, capacity);
        return last > 0 ? static_cast<size_t>(last) : 0;
      }
    }
  }

  // Nothing reads the eventfd back, so it stays readable and later waits on this port fail too: a
  // cancel is final.
  void Cancel() override {
    const uint64_t one = 1;
    if (cancel_ >= 0) (void)!write(cancel_, &one, sizeof(one));
  }

 protected:
  // Non-blocking; bytes moved, or -errno.
  virtual ssize_t ReadSome(uint8_t* buffer, size_t capacity) = 0;
  virtual ssize_t WriteSome(const uint8_t* data, size_t size) = 0;
  virtual bool Drain() { return true; }
  virtual std::vector<pollfd> Fds() = 0;

 private:
  // 1: ready (or hung up, see hung_up_), 0: timed out, -1: cancelled or failed.
  int Wait(short events, int timeout_ms) {
    std::vector<pollfd> fds = Fds();
    for (pollfd& p : fds) p.events = events;
    fds.push_back(pollfd{cancel_, POLLIN, 0});
    const int result = poll(fds.data(), fds.size(), timeout_ms);
    if (result < 0) return errno == EINTR ? 0 : -1;
    // Checked before the port's own events, so a cancel wins over data that became ready at the
    // same time.
    if (fds.back().revents != 0) return -1;
    if (result == 0) return 0;
    hung_up_ = false;
    for (size_t k = 0; k + 1 < fds.size(); ++k) {
      // A hang-up counts only when the wanted event is absent: POLLIN with POLLHUP still means
      // bytes to read, while POLLHUP alone sets hung_up_.
      if ((fds[k].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
          (fds[k].revents & events) == 0) {
        hung_up_ = true;
      }
    }
    // A writer has nothing left to collect, so a hang-up fails at once; a reader gets 1 and makes
    // one last read.
    if (hung_up_ && events == POLLOUT) return -1;
    return 1;
  }

  int cancel_;
  bool hung_up_ = false;
};

// A byte-stream path: a pseudo-terminal (put into raw mode) or a FIFO.
class PathPort : public PollPort {
 public:
  explicit PathPort(int fd) : fd_(fd) {}
  ~PathPort() override { close(fd_); }

 protected:
  ssize_t ReadSome(uint8_t* buffer, size_t capacity) override {
    const ssize_t n = read(fd_, buffer, capacity);
    // Must not be passed on as 0, which Read takes for "nothing yet" and would poll again.
    if (n == 0) return -EPIPE;  // a FIFO whose writer closed
    return n < 0 ? -errno : n;
  }
  ssize_t WriteSome(const uint8_t* data, size_t size) override {
    // A FIFO without a reader raises SIGPIPE: keep it from the process and take the error.
    sigset_t pipe_only;
    sigset_t old;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending before the write is not ours to consume, so it is noted here and
    // left alone below.
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t n = write(fd_, data, size);
    // Saved now, since the signal calls below may change errno.
    const int error = errno;
    if (n < 0 && error == EPIPE && !was_pending) {
      const timespec zero{0, 0};
      // Takes the signal just raised, without waiting. Left pending, it would be delivered as soon
      // as a mask that lets it through is restored.
      sigtimedwait(&pipe_only, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return n < 0 ? -error : n;
  }
  std::vector<pollfd> Fds() override { return {pollfd{fd_, 0, 0}}; }

 private:
  int fd_;
};

// An ALSA raw MIDI subdevice, one direction.
class AlsaPort : public PollPort {
 public:
  explicit AlsaPort(snd_rawmidi_t* midi) : midi_(midi) {}
  ~AlsaPort() override { snd_rawmidi_close(midi_); }

 protected:
  ssize_t ReadSome(uint8_t* buffer, size_t capacity) override {
    return snd_rawmidi_read(midi_, buffer, capacity);
  }
  ssize_t WriteSome(const uint8_t* data, size_t size) override {
    return snd_rawmidi_write(midi_, data, size);
  }
  // Makes Write report success only once ALSA has drained its output buffer, not merely accepted
  // the bytes.
  bool Drain() override { return snd_rawmidi_drain(midi_) >= 0; }
  std::vector<pollfd> Fds() override {
    const int count = snd_rawmidi_poll_descriptors_count(midi_);
    // A count of zero or an error code gives an empty list, and Wait then watches the cancel entry
    // alone.
    std::vector<pollfd> fds(count > 0 ? static_cast<size_t>(count) : 0);
    if (!fds.empty()) {
      snd_rawmidi_poll_descriptors(midi_, fds.data(), static_cast<unsigned>(fds.size()));
    }
    return fds;
  }

 private:
  snd_rawmidi_t* midi_;
};

struct RawDevice {
  std::string name;  // product name
  std::string alsa;  // "hw:C,D,S", or empty for a path
  std::string path;
};

class RawBackend : public MidiStreamBackend {
 public:
  RawBackend(std::vector<RawDevice> outputs, std::vector<RawDevice> inputs)
      : outputs_(std::move(outputs)), inputs_(std::move(inputs)) {}

  uint16_t Open(bool input, uint16_t device, std::unique_ptr<MidiStreamPort>* port) override {
    const std::vector<RawDevice>& list = input ? inputs_ : outputs_;
    if (device >= list.size()) return kMmBadDeviceId;
    const RawDevice& d = list[device];
    if (d.alsa.empty()) return OpenByteStreamPath(d.path, input, port);
    snd_rawmidi_t* midi = nullptr;
    const int result = snd_rawmidi_open(input ? &midi : nullptr, input ? nullptr : &midi,
                                        d.alsa.c_str(), SND_RAWMIDI_NONBLOCK);
    if (result < 0) return OpenError(-result);
    // Until an AlsaPort exists nothing owns the handle, so a failed allocation has to close it
    // here.
    try {
      *port = std::make_unique<AlsaPort>(midi);
    } catch (const std::bad_alloc&) {
      snd_rawmidi_close(midi);
      return kMmNoMemory;
    }
    return kMmNoError;
  }

 private:
  const std::vector<RawDevice> outputs_;
  const std::vector<RawDevice> inputs_;
};

// Every raw MIDI subdevice of every card, for one direction.
void ListAlsaDevices(snd_rawmidi_stream_t stream, std::vector<RawDevice>* out) {
  // -1 asks ALSA for the first card and also comes back when no more are left; the device loop
  // below works the same way.
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    char name[32];
    std::snprintf(name, sizeof(name), "hw:%d", card);
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, name, 0) < 0) continue;
    snd_rawmidi_info_t* info = nullptr;
    if (snd_rawmidi_info_malloc(&info) < 0) {
      snd_ctl_close(ctl);
      continue;
    }
    int device = -1;
    while (snd_ctl_rawmidi_next_device(ctl, &device) == 0 && device >= 0) {
      snd_rawmidi_info_set_device(info, static_cast<unsigned>(device));
      snd_rawmidi_info_set_stream(info, stream);
      // Subdevice 0 is asked about first, just for the count; a device without this direction
      // fails here and is skipped.
      snd_rawmidi_info_set_subdevice(info, 0);
      if (snd_ctl_rawmidi_info(ctl, info) < 0) continue;
      const unsigned subdevices = snd_rawmidi_info_get_subdevices_count(info);
      for (unsigned sub = 0; sub < subdevices; ++sub) {
        snd_rawmidi_info_set_subdevice(info, sub);
        if (snd_ctl_rawmidi_info(ctl, info) < 0) continue;
        std::string product = snd_rawmidi_info_get_subdevice_name(info);
        if (product.empty()) product = snd_rawmidi_info_get_name(info);
        char alsa[48];
        // Card 1, device 0, subdevice 2 gives "hw:1,0,2", the string that Open later hands to
        // ALSA.
        std::snprintf(alsa, sizeof(alsa), "hw:%d,%d,%u", card, device, sub);
        out->push_back(RawDevice{product, alsa, {}});
      }
    }
    snd_rawmidi_info_free(info);
    snd_ctl_close(ctl);
  }
}

std::vector<std::string> Names(std::vector<RawDevice>* devices, const MidiPortMap& map) {
  // Keeps the count within uint16_t, the type of Open's device number. The devices themselves are
  // trimmed, so the two lists stay equally long.
  if (devices->size() > 0xFFFF) devices->resize(0xFFFF);
  std::vector<std::string> names;
  for (RawDevice& d : *devices) {
    d.name = map.Rename({d.name, d.alsa}, d.name);
    names.push_back(d.name);
  }
  return names;
}

}  // namespace

uint16_t OpenByteStreamPath(const std::string& path, bool input,
                            std::unique_ptr<MidiStreamPort>* port) {
  // Non-blocking, so opening a FIFO's writing end fails (no reader: ENXIO) instead of
  // waiting for one. A FIFO's reading end is opened for writing too: it then never reads
  // as ended while its writer comes and goes, and poll() waits instead of waking at once.
  struct stat info {};
  const bool fifo = stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
  const int mode = input ? (fifo ? O_RDWR : O_RDONLY) : O_WRONLY;
  const int fd = open(path.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenError(errno);
  if (isatty(fd)) {
    termios raw{};
    if (tcgetattr(fd, &raw) == 0) {
      cfmakeraw(&raw);
      tcsetattr(fd, TCSANOW, &raw);
    }
  }
  try {
    *port = std::make_unique<PathPort>(fd);
  } catch (const std::bad_alloc&) {
    close(fd);
    return kMmNoMemory;
  }
  return kMmNoError;
}

std::unique_ptr<MidiSystem> MakeRawMidiSystem(const MidiPortMap& map, std::string* problem) {
  std::vector<RawDevice> outputs;
  std::vector<RawDevice> inputs;
  ListAlsaDevices(SND_RAWMIDI_STREAM_OUTPUT, &outputs);
  ListAlsaDevices(SND_RAWMIDI_STREAM_INPUT, &inputs);
  for (const auto& [name, path] : map.raw_outputs) outputs.push_back(RawDevice{name, {}, path});
  for (const auto& [name, path] : map.raw_inputs) inputs.push_back(RawDevice{name, {}, path});
  if (outputs.empty() && inputs.empty()) {
    if (problem != nullptr) {
      *problem =
          "no ALSA raw MIDI device was found (no sound card with MIDI ports) and no "
          "byte-stream device is mapped.";
    }
    return nullptr;
  }
  std::vector<std::string> out_names = Names(&outputs, map);
  std::vector<std::string> in_names = Names(&inputs, map);
  constexpr uint16_t kAlsaVersion = (SND_LIB_MAJOR << 8) | SND_LIB_MINOR;
  return std::make_unique<StreamMidiSystem>(
      std::make_unique<RawBackend>(std::move(outputs), std::move(inputs)), std::move(out_names),
      std::move(in_names), kAlsaVersion);
}

}  // namespace sorcom
