// The sample download against an emulated synth: the stream as it reached the synth
// (header, blocks, trailer; the bytes in its sample memory), the status texts and
// progress in order, the refusals before anything is sent, a read failure mid-way, and
// other messages to the synth while its stream is open.
#include "sample/sample_download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/coding.h"
#include "sample/sample_fixture.h"
#include "support/file_faults.h"
#include "synth/commands.h"
#include "synth/controls.h"
#include "synth/discovery.h"
#include "synth/transact.h"
#include "transport/sysex_transport.h"
#include "wave/wave_file.h"

namespace sorcom {
namespace {

using testing::SampleFixture;
using wavtest::Bytes;
using wavtest::PatternBytes;
using wavtest::RiffBuilder;
using wavtest::WaveFormat;

class DownloadTest : public SampleFixture {
 protected:
  bool Download(const std::string& path, int number, int channel = 1, int start = 0,
                int end = 100) {
    TaskGuard guard(app->lock());
    CWaveFile wave(path, platform.Files());
    return DownloadSampleData(wave, number, channel, start, end, synth(0));
  }
};

TEST_F(DownloadTest, MonoFileStreamsInBlocksWithStatusAndProgress) {
  const Bytes data = PatternBytes(2 * 4096 + 808, 3);
  const std::string path =
      wavtest::MakeSoxWavFromSamples(dir.path(), "Tone.WAV", 16, 1, 22050, data);
  ASSERT_TRUE(Download(path, 400));

  // The free-memory report, the 12-byte header, 4096, 4096, 808, the 17-byte trailer.
  EXPECT_EQ(SentLengths(), (std::vector<uint32_t>{6, 12, 4096, 4096, 808, 17}));
  const auto log = emu(emu_id).Log();
  ASSERT_EQ(log.size(), 2u);
  const Bytes& stream = log[1].bytes;
  ASSERT_EQ(stream.size(), 12 + data.size() + 17);
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 5), (Bytes{0xF0, 0x07, 0x21, 0x01, 0x05}));
  // The emulator decodes the packed {number, length} itself: its sample memory under 400
  // holding exactly the data shows both arrived as announced.
  EXPECT_EQ(emu(emu_id).SampleData(400), data);
  EXPECT_EQ(Bytes(stream.end() - 17, stream.end()),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7}));
  ExpectNothingDiscarded();

  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{
                               "Sending sample Tone.WAV (0%) ...",
                               "Sending sample Tone.WAV (0%) ...",
                               "Sending sample Tone.WAV (33%) ...",
                               "Sending sample Tone.WAV (67%) ...",
                               "Sending sample Tone.WAV (100%) ...",
                           }));
  EXPECT_EQ(Progress(), (std::vector<int>{34, 67, 100}));
}

TEST_F(DownloadTest, ProgressStaysInsideTheCallersRange) {
  const std::string path =
      wavtest::MakeSoxWavFromSamples(dir.path(), "r.wav", 8, 1, 22050, PatternBytes(3 * 4096));
  ASSERT_TRUE(Download(path, 401, 1, 20, 30));
  EXPECT_EQ(Progress(), (std::vector<int>{24, 27, 30}));
}

TEST_F(DownloadTest, StereoChannelTwoSendsTheSecondSampleOfEveryFrame) {
  // 16-bit frames L0 R0 L1 R1 ...: channel 2 is every second 2-byte sample.
  const Bytes frames = PatternBytes(4 * 3000, 9);
  Bytes right;
  for (size_t i = 0; i < frames.size(); i += 4) {
    right.push_back(frames[i + 2]);
    right.push_back(frames[i + 3]);
  }
  const std::string path =
      wavtest::MakeSoxWavFromSamples(dir.path(), "st.wav", 16, 2, 44100, frames);
  ASSERT_TRUE(Download(path, 402, 2));
  EXPECT_EQ(emu(emu_id).SampleData(402), right);
  const auto log = emu(emu_id).Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].bytes.size(), 12 + frames.size() / 2 + 17);
}

TEST_F(DownloadTest, EightBitSamplesTravelSigned) {
  const std::string path = dir.File("u8.wav");
  wavtest::WriteBytes(path, wavtest::PcmWavBytes(WaveFormat(1, 1, 11025, 8), Bytes(100, 0x80)));
  ASSERT_TRUE(Download(path, 403));
  EXPECT_EQ(emu(emu_id).SampleData(403), Bytes(100, 0x00));
}

TEST_F(DownloadTest, RefusedBeforeAnythingIsSent) {
  const std::string good =
      wavtest::MakeSoxWavFromSamples(dir.path(), "g.wav", 16, 1, 22050, PatternBytes(1000));
  const std::string adpcm = dir.File("adpcm.wav");
  wavtest::WriteBytes(adpcm, RiffBuilder()
                                 .Chunk("fmt ", wavtest::FmtBytes(WaveFormat(2, 1, 22050, 4)))
                                 .Chunk("fact", wavtest::FactBytes(100))
                                 .Chunk("data", Bytes(50, 1))
                                 .Build());
  const std::string zero_rate = dir.File("zero_rate.wav");
  wavtest::WriteBytes(zero_rate, RiffBuilder()
                                     .Chunk("fmt ", wavtest::FmtBytes(WaveFormat(1, 1, 0, 16, 0)))
                                     .Chunk("fact", wavtest::FactBytes(10))
                                     .Chunk("data", Bytes(20, 1))
                                     .Build());
  struct Case {
    const char* what;
    std::string path;
    int number;
  };
  const std::vector<Case> cases = {
      {"number at the limit", good, 512},
      {"number -1", good, -1},
      {"negative number", good, -300},
      {"missing file", dir.File("none.wav"), 400},
      {"not PCM", adpcm, 400},
      {"sample rate 0", zero_rate, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emu(emu_id).ClearLog();
    exchanges.clear();
    EXPECT_FALSE(Download(c.path, c.number));
    EXPECT_TRUE(emu(emu_id).Log().empty());
    EXPECT_TRUE(StatusTexts().empty());
  }
}

TEST_F(DownloadTest, FreeSampleMemoryMustExceedTheChannelLength) {
  const std::string path =
      wavtest::MakeSoxWavFromSamples(dir.path(), "m.wav", 16, 1, 22050, PatternBytes(2000));
  emu(emu_id).set_memory_sizes(100000, 2000);
  EXPECT_FALSE(Download(path, 400));
  ASSERT_EQ(emu(emu_id).Log().size(), 1u);  // only the free-memory report
  EXPECT_FALSE(emu(emu_id).SampleData(400).has_value());

  emu(emu_id).set_memory_sizes(100000, 2001);
  EXPECT_TRUE(Download(path, 400));
  EXPECT_EQ(emu(emu_id).SampleData(400)->size(), 2000u);
}

TEST_F(DownloadTest, ReadFailureCompletesTheAnnouncedLengthWithZeros) {
  // The data chunk holds 10000 bytes; once the download has begun, reads of the file end
  // after the first 5000 of them (the file is cut while it is read).
  const Bytes data = PatternBytes(10000, 4);
  const Bytes present(data.begin(), data.begin() + 5000);
  const std::string path = dir.File("cut.wav");
  wavtest::WriteBytes(path, RiffBuilder()
                                .Chunk("fmt ", wavtest::FmtBytes(WaveFormat(1, 1, 22050, 16)))
                                .Chunk("data", data)
                                .Build());
  auto faults = std::make_shared<testing::FaultyFiles>();
  bool cut = false;
  synth(0).m_exchangeObserver = [&](const CSynth::Exchange& x) {
    if (x.length == 12 && !cut) {  // the download header: the format has been read
      cut = true;
      faults->EndReadsAt(44 + 5000);
      platform.Files().InstallFaults(faults);
    }
  };
  EXPECT_FALSE(Download(path, 404));
  platform.Files().InstallFaults(nullptr);
  ASSERT_TRUE(cut);
  const auto sample = emu(emu_id).SampleData(404);
  ASSERT_TRUE(sample.has_value());
  ASSERT_EQ(sample->size(), 10000u);
  EXPECT_EQ(Bytes(sample->begin(), sample->begin() + 4096),
            Bytes(present.begin(), present.begin() + 4096));
  EXPECT_EQ(Bytes(sample->begin() + 4096, sample->end()), Bytes(10000 - 4096, 0));
  ExpectNothingDiscarded();
  EXPECT_EQ(StatusTexts().back(), "Sending sample cut.wav (100%) ...");
}

// Pumped messages and notification handlers that talk to the synth while the stream is
// open: every such message fails at once and nothing lands inside the stream.
// A data chunk that claims more bytes than the file holds, or a file without sample data:
// refused before anything is sent.
TEST_F(DownloadTest, AFileWithoutWholeSampleDataIsRefusedBeforeAnythingIsSent) {
  const auto fmt = wavtest::FmtBytes(WaveFormat(1, 1, 22050, 16));
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"a data chunk that claims 0xFFFFFFF0 bytes",
       RiffBuilder()
           .Chunk("fmt ", fmt)
           .ChunkWithSize("data", 0xFFFFFFF0u, PatternBytes(5000))
           .Build()},
      {"a data chunk that claims one byte more than there is",
       RiffBuilder().Chunk("fmt ", fmt).ChunkWithSize("data", 5001, PatternBytes(5000)).Build()},
      {"no data chunk", RiffBuilder().Chunk("fmt ", fmt).Build()},
      {"an empty data chunk", RiffBuilder().Chunk("fmt ", fmt).Chunk("data", {}).Build()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("bad.wav");
    wavtest::WriteBytes(path, c.file);
    emu(emu_id).ClearLog();
    exchanges.clear();
    EXPECT_FALSE(Download(path, 405));
    EXPECT_TRUE(exchanges.empty()) << "something was sent";
    EXPECT_FALSE(emu(emu_id).SampleData(405).has_value());
  }
}

TEST_F(DownloadTest, OtherMessagesToTheSynthFailWhileTheStreamIsOpen) {
  struct Seen {
    CSorcomApp* app;
    CSynth* synth;
    std::vector<int32_t> queries;
    std::vector<uint16_t> shorts;
  } seen{app.get(), &synth(0), {}, {}};
  platform.SetMessagePump(
      [](void* user) {
        auto* s = static_cast<Seen*>(user);
        TaskGuard guard(s->app->lock());
        s->queries.push_back(QueryItem(*s->synth, 3, 0));
        s->shorts.push_back(SendShortMsg(*s->synth, 0xB0, 7, 100));
      },
      &seen);
  const Bytes data = PatternBytes(3 * 4096, 5);
  const std::string path = wavtest::MakeSoxWavFromSamples(dir.path(), "p.wav", 16, 1, 22050, data);
  ASSERT_TRUE(Download(path, 405));
  platform.SetMessagePump(nullptr, nullptr);

  // Three pumps inside the stream, one after it.
  ASSERT_EQ(seen.queries.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen.queries[i], kCommandFailed);
    EXPECT_NE(seen.shorts[i], 0);
  }
  EXPECT_EQ(seen.shorts[3], 0);
  EXPECT_EQ(emu(emu_id).SampleData(405), data);
  ExpectNothingDiscarded();
  EXPECT_FALSE(synth(0).m_bDownloadOpen);
}

// A halt while the stream is open (from the pump, as a second client's call arrives)
// is set at once, but the synth keeps its ports until the stream's F7: a closed port
// inside the stream would leave the synth taking the next requests as sample data.
TEST_F(DownloadTest, AHaltDuringTheStreamClosesThePortsOnlyAfterItsEnd) {
  platform.AttachClient();  // a second client, so the halt closes ports at all
  struct Seen {
    CSorcomApp* app;
    CSynth* synth;
    std::vector<int16_t> halt;
    std::vector<bool> open;
  } seen{app.get(), &synth(0), {}, {}};
  platform.SetMessagePump(
      [](void* user) {
        auto* s = static_cast<Seen*>(user);
        TaskGuard guard(s->app->lock());
        if (s->open.empty()) HaltAllProcesses(*s->app);
        s->halt.push_back(s->app->m_bHalt);
        s->open.push_back(s->synth->m_hMidiOut != 0 && s->synth->m_hMidiIn != 0);
      },
      &seen);
  const Bytes data = PatternBytes(3 * 4096, 6);
  const std::string path = wavtest::MakeSoxWavFromSamples(dir.path(), "h.wav", 16, 1, 22050, data);
  EXPECT_TRUE(Download(path, 408));
  platform.SetMessagePump(nullptr, nullptr);

  // Three pumps inside the stream, one after its F7.
  EXPECT_EQ(seen.halt, (std::vector<int16_t>{1, 1, 1, 1}));
  EXPECT_EQ(seen.open, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(emu(emu_id).SampleData(408), data);
  ExpectNothingDiscarded();
  EXPECT_EQ(synth(0).m_hMidiOut, 0);
  EXPECT_EQ(synth(0).m_hMidiIn, 0);
  EXPECT_EQ(synth(0).m_hDaughterOut, 0);
}

// A close asked for during the stream waits for its end too; an open asked for after it
// (a re-initialise closes and opens) keeps the ports open.
TEST_F(DownloadTest, ACloseDuringTheStreamWaitsAndAnOpenAfterItCancelsIt) {
  struct Case {
    const char* what;
    bool reopen;
  };
  for (const Case c : {Case{"close", false}, Case{"close, then open", true}}) {
    SCOPED_TRACE(c.what);
    struct Seen {
      CSorcomApp* app;
      CSynth* synth;
      bool reopen;
      std::vector<bool> open;
    } seen{app.get(), &synth(0), c.reopen, {}};
    platform.SetMessagePump(
        [](void* user) {
          auto* s = static_cast<Seen*>(user);
          TaskGuard guard(s->app->lock());
          if (s->open.empty()) {
            s->synth->ClosePorts();
            if (s->reopen) s->synth->OpenPorts();
          }
          s->open.push_back(s->synth->m_hMidiOut != 0);
        },
        &seen);
    const Bytes data = PatternBytes(2 * 4096, 7);
    const std::string path =
        wavtest::MakeSoxWavFromSamples(dir.path(), "c.wav", 16, 1, 22050, data);
    EXPECT_TRUE(Download(path, 409));
    platform.SetMessagePump(nullptr, nullptr);
    EXPECT_EQ(seen.open, (std::vector<bool>{true, true, c.reopen}));
    EXPECT_EQ(emu(emu_id).SampleData(409), data);
    ExpectNothingDiscarded();
    TaskGuard guard(app->lock());
    synth(0).OpenPorts();
  }
}

// The synth stops taking the stream after 5000 bytes: it refuses the second block and
// still counts the announced length. Every zero piece of the rest is offered, refused or
// not, so the synth's count ends exactly at the trailer's F7.
TEST_F(DownloadTest, RefusedPiecesDoNotEndThePaddingEarly) {
  const std::string path =
      wavtest::MakeSoxWavFromSamples(dir.path(), "r.wav", 16, 1, 22050, PatternBytes(3 * 4096, 8));
  emu(emu_id).CutNextDownload(5000);
  EXPECT_FALSE(Download(path, 410));
  // The report, the header, block 1, block 2 (refused), zeros in place of blocks 2 and 3,
  // the trailer.
  EXPECT_EQ(SentLengths(), (std::vector<uint32_t>{6, 12, 4096, 4096, 4096, 4096, 17}));
  EXPECT_FALSE(synth(0).m_bDownloadOpen);
  emu(emu_id).ClearViolations();
}

TEST_F(DownloadTest, AuditionIsOffDuringTheStreamAndRestoredAfter) {
  {
    TaskGuard guard(app->lock());
    app->m_bAudition = 1;
    app->transport().ENABLEAUDITION(1);
  }
  struct Seen {
    CSorcomApp* app;
    std::vector<int16_t> states;
  } seen{app.get(), {}};
  platform.SetMessagePump(
      [](void* user) {
        auto* s = static_cast<Seen*>(user);
        TaskGuard guard(s->app->lock());
        // ENABLEAUDITION answers the state before the call; 0 keeps it off.
        s->states.push_back(s->app->transport().ENABLEAUDITION(0));
      },
      &seen);
  const std::string path =
      wavtest::MakeSoxWavFromSamples(dir.path(), "a.wav", 16, 1, 22050, PatternBytes(100));
  ASSERT_TRUE(Download(path, 406));
  platform.SetMessagePump(nullptr, nullptr);
  EXPECT_EQ(seen.states, (std::vector<int16_t>{0, 0}));
  TaskGuard guard(app->lock());
  EXPECT_EQ(app->transport().ENABLEAUDITION(1), 1);
}

// A client switching audition on during the stream only states its wish: forwarded
// channel messages would land inside the raw bytes. The wish holds after the stream.
TEST_F(DownloadTest, AuditionSwitchedOnDuringTheStreamWaitsForItsEnd) {
  struct Seen {
    CSorcomApp* app;
    std::vector<int16_t> answers;
    std::vector<int16_t> transport;
  } seen{app.get(), {}, {}};
  platform.SetMessagePump(
      [](void* user) {
        auto* s = static_cast<Seen*>(user);
        TaskGuard guard(s->app->lock());
        s->answers.push_back(EnableAudition(*s->app, 1));
        // What the transport does now (asking it switches it; put it back at once).
        const int16_t state = s->app->transport().ENABLEAUDITION(0);
        s->transport.push_back(state);
        if (state != 0 && s->app->m_nDownloadsOpen == 0) s->app->transport().ENABLEAUDITION(1);
      },
      &seen);
  const std::string path =
      wavtest::MakeSoxWavFromSamples(dir.path(), "w.wav", 16, 1, 22050, PatternBytes(2 * 4096));
  ASSERT_TRUE(Download(path, 407));
  platform.SetMessagePump(nullptr, nullptr);
  ASSERT_EQ(seen.transport.size(), 3u);  // two pumps inside the stream, one after it
  EXPECT_EQ(seen.transport[0], 0);
  EXPECT_EQ(seen.transport[1], 0);
  EXPECT_EQ(seen.answers[0], 0);
  TaskGuard guard(app->lock());
  EXPECT_EQ(app->m_bAudition, 1);
  EXPECT_EQ(app->transport().ENABLEAUDITION(1), 1);  // on after the stream, as wished
}

}  // namespace
}  // namespace sorcom
