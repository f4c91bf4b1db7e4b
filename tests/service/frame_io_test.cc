// Frames over a Unix stream socket: a frame far larger than the socket's buffer arrives
// whole and in order, a send cut short goes on where it stopped, lengths the reader must
// refuse are refused, and a peer that hung up fails the send without a signal. The
// buffered reader of a connection hands out the same frames however the bytes are cut,
// keeps a half-arrived frame across a deadline, and keeps the same limits.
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
    while (received.size() < sent.size() && ReceiveFrame(pair.fd[1], frame))
      received.push_back(frame);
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

namespace sorcom::service {
namespace {

// The bytes of frames on the wire: each a 4-byte length and its payload.
std::vector<uint8_t> Wire(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> bytes;
  for (const auto& f : frames) {
    const auto n = static_cast<uint32_t>(f.size());
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
    bytes.insert(bytes.end(), f.begin(), f.end());
  }
  return bytes;
}

// Frames cut into pieces of every size (a piece may end inside a length, hold several
// frames, or be a part of a large one) all come out whole and in order.
TEST(FrameReaderTest, FramesComeOutWholeHoweverTheBytesAreCut) {
  const std::vector<std::vector<uint8_t>> frames = {Pattern(1),    Pattern(3),    Pattern(40),
                                                    Pattern(4095), Pattern(4096), Pattern(300000),
                                                    Pattern(9)};
  const std::vector<uint8_t> wire = Wire(frames);
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{5}, size_t{4100}, wire.size()}) {
    SCOPED_TRACE(testing::Message() << "pieces of " << piece);
    SocketPair pair;
    std::thread writer([&] {
      for (size_t done = 0; done < wire.size();) {
        const size_t n = std::min(piece, wire.size() - done);
        if (send(pair.fd[0], wire.data() + done, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
        done += n;
      }
      shutdown(pair.fd[0], SHUT_WR);
    });
    FrameReader reader(pair.fd[1]);
    std::vector<uint8_t> frame;
    for (const auto& expected : frames) {
      ASSERT_EQ(reader.Next(frame), FrameReader::Got::kFrame);
      EXPECT_EQ(frame, expected);
    }
    EXPECT_EQ(reader.Next(frame), FrameReader::Got::kEnd);
    writer.join();
  }
}

// A deadline that passes in the middle of a frame (or of its length) loses nothing: the
// next read goes on with what had arrived.
TEST(FrameReaderTest, AHalfArrivedFrameSurvivesADeadline) {
  const std::vector<uint8_t> payload = Pattern(100);
  const std::vector<uint8_t> wire = Wire({payload});
  for (const size_t first : {size_t{0}, size_t{2}, size_t{4}, size_t{50}}) {
    SCOPED_TRACE(testing::Message() << first << " bytes before the deadline");
    SocketPair pair;
    ASSERT_EQ(send(pair.fd[0], wire.data(), first, MSG_NOSIGNAL), static_cast<ssize_t>(first));
    FrameReader reader(pair.fd[1]);
    std::vector<uint8_t> frame;
    const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    EXPECT_EQ(reader.Next(frame, kMaxFrame, soon), FrameReader::Got::kTimeout);
    EXPECT_EQ(reader.Pending(), first > 0);
    ASSERT_EQ(send(pair.fd[0], wire.data() + first, wire.size() - first, MSG_NOSIGNAL),
              static_cast<ssize_t>(wire.size() - first));
    const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ASSERT_EQ(reader.Next(frame, kMaxFrame, later), FrameReader::Got::kFrame);
    EXPECT_EQ(frame, payload);
  }
}

// A refused length ends the stream for good, even with a whole frame behind it; a large
// frame that never arrives costs memory only for what did.
TEST(FrameReaderTest, RefusedLengthsEndTheStreamAndBuffersFollowTheBytes) {
  struct Case {
    uint32_t announced;
    size_t sent;
    uint32_t limit;
  };
  const Case cases[] = {
      {0, 0, kMaxFrame},
      {kMaxFrame + 1, 0, kMaxFrame},
      {kMaxHello + 1, kMaxHello + 1, kMaxHello},
      {kMaxFrame, 1000, kMaxFrame},
      {kMaxFrame, 300000, kMaxFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "announced " << c.announced << " sent " << c.sent);
    SocketPair pair;
    std::vector<uint8_t> wire;
    for (int i = 0; i < 4; ++i) wire.push_back(static_cast<uint8_t>(c.announced >> (8 * i)));
    const std::vector<uint8_t> body = Pattern(c.sent);
    wire.insert(wire.end(), body.begin(), body.end());
    const std::vector<uint8_t> next = Wire({Pattern(5)});
    wire.insert(wire.end(), next.begin(), next.end());
    std::thread writer([&] {
      for (size_t done = 0; done < wire.size();) {
        const ssize_t n = send(pair.fd[0], wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      shutdown(pair.fd[0], SHUT_WR);
    });
    FrameReader reader(pair.fd[1]);
    std::vector<uint8_t> frame;
    EXPECT_EQ(reader.Next(frame, c.limit), FrameReader::Got::kEnd);
    EXPECT_EQ(reader.Next(frame, c.limit), FrameReader::Got::kEnd);
    EXPECT_LE(reader.Reserved(), 2 * c.sent + (64 << 10));
    shutdown(pair.fd[1], SHUT_RD);
    writer.join();
  }
}

}  // namespace
}  // namespace sorcom::service
