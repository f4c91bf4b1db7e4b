// The sample exports' work: the pre-check's reasons, a download into synth slots (data,
// records, headers, the change count) with its failures, and the scratch-bank variant.
#include "sample/send_wave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bank/alias_record.h"
#include "bank/sample_record.h"
#include "sample/load_sample_file.h"
#include "sample/sample_fixture.h"
#include "synth/synth_bank_items.h"

namespace sorcom {
namespace {

using testing::SampleFixture;
using wavtest::Bytes;
using wavtest::PatternBytes;
using wavtest::RiffBuilder;
using wavtest::WaveFormat;

// Sends WAV files to an emulated synth, or to a scratch bank, and compares what the emulator
// received with what the bank recorded. Send takes the app lock for one call; tests that already
// hold a TaskGuard call the exports directly. Records and HeaderName then read the two sides back:
// sample records from a bank, header names from the emulator. Return codes matter together with
// the side effects, since a failure before the download must leave both sides untouched, while one
// after it may not.
class SendWaveTest : public SampleFixture {
 protected:
  int16_t Send(const std::string& path, int16_t first, int16_t second, int16_t use_loop = 0) {
    TaskGuard guard(app->lock());
    return SendWavToSampleSlot(synth(0), path.c_str(), 60, use_loop, first, second);
  }
  // Gives number and channel pairs in stored order. Channel 0 marks a mono file, 1 and 2 the first
  // and second channel of a stereo one.
  std::vector<std::pair<uint16_t, uint8_t>> Records(const CBank& bank) {
    std::vector<std::pair<uint16_t, uint8_t>> out;
    for (size_t i = 0; i < bank.NumSampleRecords(); ++i) {
      SampleRecordView v{bank.sample_records().BlockAt(i), bank.sample_records().SizeAt(i)};
      out.push_back({*v.number(), *v.channel()});
    }
    return out;
  }
  std::string HeaderName(uint16_t number) {
    auto item = emu(emu_id).FindItem(2, number);
    if (!item) return "<none>";
    // The name field is 16 bytes starting at byte 6. Going through c_str() cuts it at the first
    // zero, so padding does not spoil the comparison.
    return std::string(reinterpret_cast<const char*>(item->data() + 6), 16).c_str();
  }
};

TEST_F(SendWaveTest, DownloadableReasons) {
  const std::string good = wavtest::MakeSoxWav(dir.path(), "g.wav", 16, 1, 22050, 1000);
  const std::string bits24 = dir.File("b24.wav");
  wavtest::WriteBytes(bits24, wavtest::PcmWavBytes(WaveFormat(1, 1, 22050, 24), Bytes(300)));
  const std::string bits24_fact = dir.File("b24f.wav");
  wavtest::WriteBytes(bits24_fact,
                      RiffBuilder()
                          .Chunk("fmt ", wavtest::FmtBytes(WaveFormat(1, 1, 22050, 24)))
                          .Chunk("fact", wavtest::FactBytes(100))
                          .Chunk("data", Bytes(300))
                          .Build());
  const std::string adpcm = dir.File("ad.wav");
  wavtest::WriteBytes(adpcm, RiffBuilder()
                                 .Chunk("fmt ", wavtest::FmtBytes(WaveFormat(2, 1, 22050, 4)))
                                 .Chunk("fact", wavtest::FactBytes(100))
                                 .Chunk("data", Bytes(50))
                                 .Build());
  const std::string no_data = dir.File("nd.wav");
  wavtest::WriteBytes(
      no_data, RiffBuilder().Chunk("fmt ", wavtest::FmtBytes(WaveFormat(1, 1, 22050, 16))).Build());
  const std::string overrun = dir.File("or.wav");
  wavtest::WriteBytes(overrun, RiffBuilder()
                                   .Chunk("fmt ", wavtest::FmtBytes(WaveFormat(1, 1, 22050, 16)))
                                   .ChunkWithSize("data", 301, Bytes(300))
                                   .Build());
  struct Case {
    const char* what;
    std::string path;
    uint32_t free_sample;
    int16_t result, reason;
  };
  const std::vector<Case> cases = {
      {"good", good, 1 << 20, 1, 0},
      {"no sample data", no_data, 1 << 20, 0, 6},
      {"a data chunk past the end of the file", overrun, 1 << 20, 0, 6},
      {"free sample memory = data + 64", good, 2000 + 64, 1, 0},
      {"free sample memory below it", good, 2000 + 63, 0, 2},
      {"24-bit without fact", bits24, 1 << 20, 0, 6},
      {"24-bit with fact", bits24_fact, 1 << 20, 0, 7},
      {"ADPCM with fact", adpcm, 1 << 20, 0, 3},
      {"missing", dir.File("no.wav"), 1 << 20, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emu(emu_id).set_memory_sizes(100000, c.free_sample);
    int16_t reason = -5;
    TaskGuard guard(app->lock());
    EXPECT_EQ(IsSampleDownloadable(synth(0), c.path.c_str(), &reason), c.result);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(IsSampleDownloadable(synth(0), c.path.c_str(), nullptr), c.result);
  }
  TaskGuard guard(app->lock());
  emu(emu_id).set_memory_sizes(49, 1 << 20);
  int16_t reason = -5;
  EXPECT_EQ(IsSampleDownloadable(synth(0), good.c_str(), &reason), 0);
  EXPECT_EQ(reason, 2);
  EXPECT_EQ(IsSampleDownloadable(synth(0), nullptr, &reason), 0);
  EXPECT_EQ(reason, 6);
}

TEST_F(SendWaveTest, StereoFileGoesIntoTwoNumbers) {
  // 500 frames of 4 bytes make 2000 bytes, which split into 1000 bytes for each number.
  const Bytes frames = PatternBytes(4 * 500, 2);
  const std::string path =
      wavtest::MakeSoxWavFromSamples(dir.path(), "Duo.wav", 16, 2, 44100, frames);
  ASSERT_EQ(Send(path, 400, 401), 0);
  EXPECT_EQ(emu(emu_id).SampleData(400)->size(), 1000u);
  EXPECT_EQ(emu(emu_id).SampleData(401)->size(), 1000u);
  // Header names are the file name in lower case with l or r added for the channel.
  EXPECT_EQ(HeaderName(400), "duo.wavl");
  EXPECT_EQ(HeaderName(401), "duo.wavr");
  EXPECT_EQ(Records(synth(0).m_bank),
            (std::vector<std::pair<uint16_t, uint8_t>>{{400, 1}, {401, 2}}));
  EXPECT_TRUE(synth(0).m_bank.sample_headers().IsOccupied(400));
  EXPECT_TRUE(synth(0).m_bank.sample_headers().IsOccupied(401));
  // One call counts as one change, even though it fills two numbers.
  EXPECT_EQ(synth(0).m_nSynthChanges, 1);
  EXPECT_EQ(Ini("Sorcom", std::string(synth(0).name()) + " Dirty"), "1");
  ExpectNothingDiscarded();
}

TEST_F(SendWaveTest, SecondNumberOnlyForTwoChannels) {
  const std::string stereo = wavtest::MakeSoxWav(dir.path(), "s.wav", 16, 2, 22050, 300);
  const std::string mono = wavtest::MakeSoxWav(dir.path(), "m.wav", 16, 1, 22050, 300);
  // A second number of -1 means none: the first channel is still sent and recorded as channel 1,
  // and the other is left out.
  ASSERT_EQ(Send(stereo, 400, -1), 0);
  ASSERT_EQ(Send(mono, 410, 411), 0);
  // A mono file ignores the second number, even one out of range.
  ASSERT_EQ(Send(mono, 412, 9999), 0);
  EXPECT_FALSE(emu(emu_id).SampleData(401).has_value());
  EXPECT_FALSE(emu(emu_id).SampleData(411).has_value());
  EXPECT_EQ(Records(synth(0).m_bank),
            (std::vector<std::pair<uint16_t, uint8_t>>{{400, 1}, {410, 0}, {412, 0}}));
  // A mono sample's name gets no channel letter.
  EXPECT_EQ(HeaderName(410), "m.wav");
}

TEST_F(SendWaveTest, BadNumbersAndFilesFailBeforeAnythingIsSent) {
  const std::string stereo = wavtest::MakeSoxWav(dir.path(), "s.wav", 16, 2, 22050, 300);
  const std::string zero_channels = dir.File("z.wav");
  wavtest::WriteBytes(zero_channels,
                      RiffBuilder()
                          .Chunk("fmt ", wavtest::FmtBytes(WaveFormat(1, 0, 22050, 16, 44100, 2)))
                          .Chunk("fact", wavtest::FactBytes(10))
                          .Chunk("data", Bytes(20))
                          .Build());
  const auto fmt = wavtest::FmtBytes(WaveFormat(1, 1, 22050, 16));
  const std::string no_data = dir.File("nodata.wav");
  wavtest::WriteBytes(no_data, RiffBuilder().Chunk("fmt ", fmt).Build());
  const std::string overrun = dir.File("overrun.wav");
  wavtest::WriteBytes(overrun, RiffBuilder()
                                   .Chunk("fmt ", fmt)
                                   .ChunkWithSize("data", 0xFFFFFFF0u, PatternBytes(100))
                                   .Build());
  struct Case {
    const char* what;
    std::string path;
    int16_t first, second;
  };
  const std::vector<Case> cases = {
      {"first at the limit", stereo, 512, 401},        {"first negative", stereo, -2, 401},
      {"second out of range", stereo, 400, 512},       {"no channels", zero_channels, 400, -1},
      {"missing file", dir.File("none.wav"), 400, -1}, {"no sample data", no_data, 400, -1},
      {"data chunk past the end", overrun, 400, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emu(emu_id).ClearLog();
    EXPECT_EQ(Send(c.path, c.first, c.second), 8);
    EXPECT_TRUE(emu(emu_id).Log().empty());
    EXPECT_EQ(synth(0).m_bank.NumSampleRecords(), 0);
    EXPECT_EQ(synth(0).m_bank.NumSampleHeaders(), 0);
    // The scratch bank takes neither.
    TaskGuard guard(app->lock());
    EXPECT_EQ(
        SendWavToScratchBank(*app->ScratchBank(0), *app, c.path.c_str(), 60, 0, c.first, c.second),
        8);
    EXPECT_EQ(app->ScratchBank(0)->NumSampleRecords(), 0);
  }
  TaskGuard guard(app->lock());
  EXPECT_EQ(SendWavToSampleSlot(synth(0), nullptr, 60, 0, 400, -1), 8);
  EXPECT_FALSE(app->m_bBusy);
}

TEST_F(SendWaveTest, RefusedHeaderGives9AndKeepsTheRecord) {
  const std::string mono = wavtest::MakeSoxWav(dir.path(), "m.wav", 16, 1, 22050, 300);
  // The fault refuses the header but lets the sample data through. The record stays because the
  // synth now holds that data; the header is not entered in the bank because the synth never took
  // it.
  emu(emu_id).set_fault(sorcom_emu::Fault::kRefusePuts);
  EXPECT_EQ(Send(mono, 420, -1), 9);
  EXPECT_TRUE(emu(emu_id).SampleData(420).has_value());
  EXPECT_EQ(Records(synth(0).m_bank), (std::vector<std::pair<uint16_t, uint8_t>>{{420, 0}}));
  EXPECT_FALSE(synth(0).m_bank.sample_headers().IsOccupied(420));
}

// Another caller's download arrives while this one's data are in and its header is not
// (this download pumps its messages): it waits for the busy flag, and for the header, before
// any of its data go out, so this header is not refused for the other's open stream.
TEST_F(SendWaveTest, AnotherCallersDownloadWaitsUntilThisOnesHeaderIsIn) {
  const std::string mono = wavtest::MakeSoxWav(dir.path(), "m.wav", 16, 1, 22050, 300);
  struct Pumps {
    std::thread::id first;
    int first_pumps = 0;
    std::promise<void> other_streaming;
    std::promise<void> first_done;
    std::thread other;
    std::atomic<int16_t> other_result{-1};
    std::atomic<bool> told{false};
  } p;
  p.first = std::this_thread::get_id();
  std::shared_future<void> other_streaming = p.other_streaming.get_future().share();
  std::shared_future<void> first_done = p.first_done.get_future().share();
  struct Hook {
    Pumps* p;
    std::function<void()> start_other;
    std::shared_future<void> other_streaming, first_done;
  } hook{&p, [&] { p.other = std::thread([&] { p.other_result = Send(mono, 421, -1); }); },
         other_streaming, first_done};
  // One block of data: the first pump is inside the stream, the second after it.
  platform.SetMessagePump(
      [](void* user) {
        auto* h = static_cast<Hook*>(user);
        if (std::this_thread::get_id() == h->p->first) {
          if (++h->p->first_pumps != 2) return;
          h->start_other();
          // Without the wait the other download's stream would be open by now.
          h->other_streaming.wait_for(std::chrono::milliseconds(300));
        } else {
          if (!h->p->told.exchange(true)) h->p->other_streaming.set_value();
          h->first_done.wait_for(std::chrono::seconds(5));
        }
      },
      &hook);
  EXPECT_EQ(Send(mono, 420, -1), 0);
  p.first_done.set_value();
  if (p.other.joinable()) p.other.join();
  platform.SetMessagePump(nullptr, nullptr);
  EXPECT_EQ(p.other_result.load(), 0);
  for (uint16_t number : {420, 421}) {
    SCOPED_TRACE(number);
    EXPECT_TRUE(emu(emu_id).SampleData(number).has_value());
    EXPECT_EQ(HeaderName(number), "m.wav");
    EXPECT_TRUE(synth(0).m_bank.sample_headers().IsOccupied(number));
  }
}

TEST_F(SendWaveTest, ADownloadTheSynthRefusesOrCutsAddsNothing) {
  // 12288 bytes of data, so the cut after 5000 comes when part of the sample has already been
  // delivered.
  const std::string mono =
      wavtest::MakeSoxWavFromSamples(dir.path(), "m.wav", 16, 1, 22050, PatternBytes(3 * 4096));
  struct Case {
    const char* what;
    std::function<void(sorcom_emu::Synth&)> fault;
  };
  const std::vector<Case> cases = {
      {"refused from its header", [](sorcom_emu::Synth& s) { s.RefuseNextDownload(); }},
      {"cut after 5000 bytes", [](sorcom_emu::Synth& s) { s.CutNextDownload(5000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fault(emu(emu_id));
    EXPECT_EQ(Send(mono, 440, -1), 8);
    EXPECT_FALSE(emu(emu_id).SampleData(440).has_value());
    EXPECT_EQ(synth(0).m_bank.NumSampleRecords(), 0);
    EXPECT_FALSE(synth(0).m_bank.sample_headers().IsOccupied(440));
    EXPECT_FALSE(emu(emu_id).FindItem(2, 440).has_value());
    // A download left open here would get in the way of the next one, which the last step of this
    // test sends.
    EXPECT_FALSE(synth(0).m_bDownloadOpen);
    // Drops what the emulator noted about the provoked failure, so that it does not carry over
    // into the next case.
    emu(emu_id).ClearViolations();
  }
  // The synth is in step again: the next download goes through.
  EXPECT_EQ(Send(mono, 440, -1), 0);
  EXPECT_EQ(emu(emu_id).SampleData(440)->size(), 3u * 4096);
}

TEST_F(SendWaveTest, ANewDownloadReplacesTheNumbersRecord) {
  const std::string a = wavtest::MakeSoxWav(dir.path(), "a.wav", 16, 1, 22050, 300);
  // Differs from the first file in name, width and rate, so the checks below can tell a replaced
  // record from one that was kept.
  const std::string b = wavtest::MakeSoxWav(dir.path(), "b.wav", 8, 1, 11025, 200);
  ASSERT_EQ(Send(a, 430, -1), 0);
  ASSERT_EQ(Send(b, 430, -1), 0);
  ASSERT_EQ(synth(0).m_bank.NumSampleRecords(), 1);
  SampleRecordView v{synth(0).m_bank.sample_records().BlockAt(0),
                     synth(0).m_bank.sample_records().SizeAt(0)};
  EXPECT_EQ(v.file_name(), b);
  EXPECT_EQ(v.sample_rate(), 11025u);
  EXPECT_EQ(HeaderName(430), "b.wav");
}

TEST_F(SendWaveTest, ScratchBankGetsRecordsAndHeadersWithoutSending) {
  const std::string stereo = wavtest::MakeSoxWav(dir.path(), "Duo.wav", 16, 2, 22050, 300);
  TaskGuard guard(app->lock());
  CBank& bank = *app->ScratchBank(0);
  EXPECT_EQ(SendWavToScratchBank(bank, *app, stereo.c_str(), 60, 1, 500, 501), 0);
  EXPECT_EQ(Records(bank), (std::vector<std::pair<uint16_t, uint8_t>>{{500, 1}, {501, 2}}));
  ASSERT_TRUE(bank.sample_headers().IsOccupied(500));
  // The name is read up to its terminator, from the same offset 6 that HeaderName uses on the
  // synth's copy.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bank.sample_headers().BlockOf(501) + 6)),
            "duo.wavr");
  EXPECT_EQ(bank.m_nChanges, 3);  // one per insert and one for the call
  EXPECT_TRUE(emu(emu_id).Log().empty());

  // A file that fails the format check, or a bad number, inserts nothing.
  const std::string missing = dir.File("none.wav");
  EXPECT_EQ(SendWavToScratchBank(bank, *app, missing.c_str(), 60, 0, 502, -1), 8);
  EXPECT_EQ(SendWavToScratchBank(bank, *app, stereo.c_str(), 60, 0, 502, 1024), 8);
  EXPECT_EQ(SendWavToScratchBank(bank, *app, nullptr, 60, 0, 502, -1), 8);
  EXPECT_EQ(bank.NumSampleRecords(), 2);
  EXPECT_EQ(bank.NumSampleHeaders(), 2);
  // Failed calls leave the change count alone too.
  EXPECT_EQ(bank.m_nChanges, 3);
}

// A download into a number the synth plays as an alias makes it play the new data: the
// alias goes from the synth and from the synth bank.
TEST_F(SendWaveTest, ADownloadIntoAnAliasEndsTheAlias) {
  const Bytes mono_data = PatternBytes(400, 3);
  const Bytes stereo_data = PatternBytes(800, 4);
  const std::string mono = dir.File("m.wav");
  const std::string stereo = dir.File("s.wav");
  wavtest::WriteBytes(mono, wavtest::PcmWavBytes(WaveFormat(1, 1, 22050, 16), mono_data));
  wavtest::WriteBytes(stereo, wavtest::PcmWavBytes(WaveFormat(1, 2, 22050, 16), stereo_data));
  Bytes right;  // the second channel: bytes 2-3 of every 4-byte frame
  for (size_t i = 0; i + 4 <= stereo_data.size(); i += 4) {
    right.insert(right.end(), stereo_data.begin() + static_cast<long>(i) + 2,
                 stereo_data.begin() + static_cast<long>(i) + 4);
  }
  // Programs from 128 up stand for drum notes: 128 + 35 is note 35, whose sample number is 302 in
  // the cases below. This path picks the number itself, while Send is given it.
  const auto load = [this](const std::string& path, int16_t program) {
    TaskGuard guard(app->lock());
    return LoadSampleFile(synth(0), path.c_str(), 60, 0, program, nullptr, nullptr);
  };
  struct Case {
    const char* what;
    uint16_t number;
    std::function<int16_t()> download;
    // What the number must hold afterwards. For 401 that is the right channel, since it is passed
    // as the second number.
    Bytes data;
  } cases[] = {
      {"first number", 400, [&] { return Send(mono, 400, -1); }, mono_data},
      {"second number of two channels", 401, [&] { return Send(stereo, 402, 401); }, right},
      {"a drum note's number", 302, [&] { return load(mono, 128 + 35); }, mono_data},
      {"a drum note's second number", 78, [&] { return load(mono, 128 + 34); }, mono_data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The guard ends with this block, because the download that follows takes the lock itself.
      TaskGuard guard(app->lock());
      const AliasRecord alias = MakeAliasRecord(c.number, 13);
      ASSERT_EQ(InsertAliasInSynthBank(synth(0), alias.data()), 0);
    }
    // Makes sure the alias really reached the synth; otherwise its absence after the download
    // would prove nothing.
    ASSERT_EQ(emu(emu_id).AliasTarget(c.number), 13);
    ASSERT_EQ(c.download(), 0);
    EXPECT_FALSE(emu(emu_id).AliasTarget(c.number).has_value());
    EXPECT_FALSE(synth(0).m_bank.FindAlias(c.number, nullptr));
    EXPECT_EQ(emu(emu_id).SampleData(c.number), c.data);
  }
  // The totals cover all the cases together: no alias is left behind under another number, on the
  // synth or in the bank.
  EXPECT_EQ(emu(emu_id).AliasCount(), 0u);
  EXPECT_EQ(synth(0).m_bank.NumAliases(), 0);
}

}  // namespace
}  // namespace sorcom
