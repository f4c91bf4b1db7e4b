// Frames over a Unix stream socket: a frame far larger than the socket's buffer arrives
// whole and in order, a send cut short goes on where it stopped, lengths the reader must
// refuse are refused, and a peer that hung up fails the send without a signal.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "service/wire.h"

namespace sorcom::service {
namespace {

struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~SocketPair() {
    for (int f : fd) {
      if (f >= 0) close(f);
    }
  }
  int fd[2] = {-1, -1};
};

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(FrameIoTest, FramesLargerThanTheSocketBufferArriveWholeAndInOrder) {
  SocketPair pair;
  int small = 4096;
  ASSERT_EQ(setsockopt(pair.fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  const std::vector<std::vector<uint8_t>> sent = {Pattern(3 << 20), Pattern(1), Pattern(70001)};
  std::vector<std::vector<uint8_t>> received;
  std::thread reader([&] {
    std::vector<uint8_t> frame;
    while (received.size() < sent.size() && ReceiveFrame(pair.fd[1], frame)) received.push_back(frame);
  });
  for (const auto& frame : sent) EXPECT_TRUE(SendFrame(pair.fd[0], frame));
  reader.join();
  ASSERT_EQ(received.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(received[i], sent[i]) << "frame " << i;
}

// A send cut short (here by a send timeout while the reader pauses; in the programs by a
// signal) goes on from the byte where it stopped.
TEST(FrameIoTest, ACutSendGoesOnWhereItStopped) {
  SocketPair pair;
  int small = 4096;
  timeval timeout{0, 100 * 1000};
  ASSERT_EQ(setsockopt(pair.fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  ASSERT_EQ(setsockopt(pair.fd[0], SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout), 0);
  const std::vector<uint8_t> sent = Pattern(1 << 20);
  std::vector<uint8_t> received;
  std::thread reader([&] {
    // The first bytes, then a pause longer than the sender's timeout (so its send returns
    // a part) but shorter than two (so the next send finds room again).
    uint8_t chunk[65536];
    bool paused = false;
    while (received.size() < sent.size() + 4) {
      const ssize_t n = recv(pair.fd[1], chunk, sizeof chunk, 0);
      if (n <= 0) break;
      received.insert(received.end(), chunk, chunk + n);
      if (!paused) {
        paused = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
    }
  });
  EXPECT_TRUE(SendFrame(pair.fd[0], sent));
  reader.join();
  ASSERT_EQ(received.size(), sent.size() + 4);
  EXPECT_EQ(received[0] | received[1] << 8 | received[2] << 16 | received[3] << 24,
            static_cast<int>(sent.size()));
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), received.begin() + 4));
}

TEST(FrameIoTest, EmptyAndOversizedLengthsAreRefused) {
  std::vector<uint8_t> too_big;
  too_big.resize(static_cast<size_t>(kMaxFrame) + 1);
  {
    SocketPair pair;
    EXPECT_FALSE(SendFrame(pair.fd[0], {}));
    EXPECT_FALSE(SendFrame(pair.fd[0], too_big));
  }
  for (const uint32_t length : {0u, kMaxFrame + 1}) {
    SocketPair pair;
    uint8_t header[4];
    for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(length >> (8 * i));
    ASSERT_EQ(write(pair.fd[0], header, sizeof header), 4);
    std::vector<uint8_t> frame;
    EXPECT_FALSE(ReceiveFrame(pair.fd[1], frame)) << "length " << length;
  }
}

// The reader's buffer follows the bytes that arrived, not the length announced: a peer
// that announces the largest frame and sends a little costs little memory. A limit
// below the largest frame refuses longer lengths without reading them.
TEST(FrameIoTest, TheBufferGrowsWithTheBytesThatArrived) {
  struct Case {
    uint32_t announced;
    size_t sent;
    uint32_t limit;
    bool whole;
  };
  const Case cases[] = {
      {kMaxFrame, 1000, kMaxFrame, false},
      {kMaxFrame, 300000, kMaxFrame, false},
      {300000, 300000, kMaxFrame, true},
      {kMaxHello, kMaxHello, kMaxHello, true},
      {kMaxHello + 1, kMaxHello + 1, kMaxHello, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "announced " << c.announced << " sent " << c.sent);
    SocketPair pair;
    const std::vector<uint8_t> body = Pattern(c.sent);
    std::thread writer([&] {
      uint8_t header[4];
      for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(c.announced >> (8 * i));
      ASSERT_EQ(write(pair.fd[0], header, sizeof header), 4);
      size_t done = 0;
      while (done < body.size()) {
        const ssize_t n = send(pair.fd[0], body.data() + done, body.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      shutdown(pair.fd[0], SHUT_WR);
    });
    std::vector<uint8_t> frame;
    const bool got = ReceiveFrame(pair.fd[1], frame, c.limit);
    shutdown(pair.fd[1], SHUT_RD);
    writer.join();
    EXPECT_EQ(got, c.whole);
    if (got) {
      EXPECT_EQ(frame, body);
    }
    EXPECT_LE(frame.capacity(), 2 * c.sent + (64 << 10));
  }
}

TEST(FrameIoTest, ASendToAPeerThatHungUpFailsWithoutASignal) {
  SocketPair pair;
  close(pair.fd[1]);
  pair.fd[1] = -1;
  EXPECT_FALSE(SendFrame(pair.fd[0], Pattern(100)));
  std::vector<uint8_t> frame;
  EXPECT_FALSE(ReceiveFrame(pair.fd[0], frame));
}

}  // namespace
}  // namespace sorcom::service
