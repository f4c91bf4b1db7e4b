// Byte-stream wires: pseudo-terminals made here, or paths given (a FIFO pair, or the
// pseudo-terminals of another program). One reader thread waits in poll() on the
// receiving ends and an eventfd that ends it.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tools/sorcom_synth/wire.h"

namespace sorcom_synth {
namespace {

// Carries bytes between this program and another over file descriptors, in raw mode where they are
// terminals. Start opens the ends and launches one reader thread, which hands incoming bytes to
// the receiver, while Send writes replies from the caller's thread to the main end. Stop signals
// the eventfd and joins the thread, and the destructor calls it before closing descriptors. The
// daughter end is receive-only.
void MakeRaw(int fd) {
  termios raw{};
  if (isatty(fd) && tcgetattr(fd, &raw) == 0) {
    // Without raw mode the terminal layer could echo bytes, translate line ends, or hold input
    // until a newline, which would corrupt binary data.
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
  }
}

// A FIFO is opened for reading and writing, so that opening never waits for the other
// end and the reading end never sees an end of file while writers come and go.
int OpenPath(const std::string& path, bool reading) {
  struct stat info {};
  const bool fifo = stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
  const int mode = fifo ? O_RDWR : reading ? O_RDONLY : O_WRONLY;
  const int fd = open(path.c_str(), mode | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) MakeRaw(fd);
  return fd;
}

struct Pty {
  int master = -1;
  int slave = -1;  // held open, so the master never reads as hung up
  std::string path;
};

bool OpenPty(Pty* pty) {
  pty->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The slave cannot be opened until it has been granted and unlocked, so these calls come before
  // the open below.
  if (pty->master < 0 || grantpt(pty->master) != 0 || unlockpt(pty->master) != 0) return false;
  const char* name = ptsname(pty->master);
  if (name == nullptr) return false;
  // ptsname returns a static buffer that a later call overwrites, so the name is copied at once.
  pty->path = name;
  pty->slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->slave < 0) return false;
  MakeRaw(pty->slave);
  MakeRaw(pty->master);
  return true;
}

class StreamWire : public Wire {
 public:
  StreamWire(std::string main_in, std::string main_out, std::string daughter_in, bool ptys)
      : main_in_(std::move(main_in)),
        main_out_(std::move(main_out)),
        daughter_in_(std::move(daughter_in)),
        ptys_(ptys) {}
  ~StreamWire() override {
    Stop();
    // The reader has been joined by now, so no poll uses these descriptors. After a successful
    // Start, main_fd_ and daughter_fd_ are the pty masters themselves; listing the masters too
    // would close them twice.
    for (int fd : {main_fd_, daughter_fd_, out_fd_, stop_, main_pty_.slave, daughter_pty_.slave}) {
      if (fd >= 0) close(fd);
    }
  }

  bool Start(Receiver receiver, std::string* error) override {
    if (ptys_) {
      if (!OpenPty(&main_pty_) || !OpenPty(&daughter_pty_)) {
        *error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
        return false;
      }
      main_fd_ = main_pty_.master;
      // A duplicate gives out_fd_ its own number, so the destructor can close it and main_fd_
      // separately.
      out_fd_ = dup(main_pty_.master);
      daughter_fd_ = daughter_pty_.master;
    } else {
      main_fd_ = OpenPath(main_in_, true);
      out_fd_ = OpenPath(main_out_, false);
      if (!daughter_in_.empty()) daughter_fd_ = OpenPath(daughter_in_, true);
      if (main_fd_ < 0 || out_fd_ < 0 || (!daughter_in_.empty() && daughter_fd_ < 0)) {
        *error = std::string("cannot open the byte-stream paths: ") + std::strerror(errno);
        return false;
      }
    }
    stop_ = eventfd(0, EFD_CLOEXEC);
    // Must be set before the thread starts, because Run calls it without a lock.
    receiver_ = std::move(receiver);
    reader_ = std::thread([this] { Run(); });
    return true;
  }

  void Stop() override {
    const uint64_t one = 1;
    // Nothing reads the eventfd, so it stays readable and the reader sees the signal even if it is
    // busy in the receiver now.
    if (stop_ >= 0) (void)!write(stop_, &one, sizeof(one));
    if (reader_.joinable()) reader_.join();
  }

  void Send(const std::vector<uint8_t>& bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      // A write may take only part: if 6 of 10 bytes go out, done becomes 6 and the next call
      // sends the last 4.
      const ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the far end is gone: the reply is lost, as on a wire
      done += static_cast<size_t>(n);
    }
  }

  std::vector<std::string> Describe() const override {
    if (!ptys_) return {"main " + main_in_, "replies " + main_out_, "daughter " + daughter_in_};
    return {"main " + main_pty_.path, "daughter " + daughter_pty_.path};
  }

 private:
  void Run() {
    uint8_t buffer[4096];
    bool main_open = true;
    bool daughter_open = daughter_fd_ >= 0;
    for (;;) {
      // Rebuilt each turn because poll skips negative descriptors and reports zero revents for
      // them, so a closed end drops out while indexes 1 and 2 stay fixed.
      pollfd fds[3] = {{stop_, POLLIN, 0},
                       {main_open ? main_fd_ : -1, POLLIN, 0},
                       {daughter_open ? daughter_fd_ : -1, POLLIN, 0}};
      if (poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents != 0) return;
      const std::pair<int, sorcom_emu::Port> ends[2] = {{1, sorcom_emu::Port::kMain},
                                                        {2, sorcom_emu::Port::kDaughter}};
      for (const auto& [k, port] : ends) {
        if (fds[k].revents == 0) continue;
        const ssize_t n = read(fds[k].fd, buffer, sizeof(buffer));
        if (n > 0) {
          // Runs on the reader thread, and buffer is reused by the next read. Chunks follow
          // read(), at most 4096 bytes, not message boundaries.
          receiver_(port, buffer, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          (k == 1 ? main_open : daughter_open) = false;  // that end is gone for good
        }
      }
    }
  }

  const std::string main_in_;
  const std::string main_out_;
  const std::string daughter_in_;
  const bool ptys_;
  Pty main_pty_;
  Pty daughter_pty_;
  int main_fd_ = -1;
  int daughter_fd_ = -1;
  int out_fd_ = -1;
  int stop_ = -1;
  Receiver receiver_;
  std::thread reader_;
};

}  // namespace

std::string MainOutName(int n) { return "DMQ Pro Main Synth Out " + std::to_string(n); }
std::string DaughterOutName(int n) { return "DMQ Pro Daughter Synth Out " + std::to_string(n); }
std::string MainInName(int n) { return "DMQ Pro Main Synth In " + std::to_string(n); }

// Nothing is opened until Start. With make_ptys true the three paths go unused.
std::unique_ptr<Wire> MakeStreamWire(const std::string& main_in, const std::string& main_out,
                                     const std::string& daughter_in, bool make_ptys) {
  return std::make_unique<StreamWire>(main_in, main_out, daughter_in, make_ptys);
}

}  // namespace sorcom_synth
