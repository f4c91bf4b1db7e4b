// The bank send against an emulated synth: what reached the synth and in which order,
// the sample data of each external sample, the search for moved files and the record
// rewritten with the path found, the substitute prompt, a failed sample, a refused item,
// the halt, and the status texts, progress and update-RAM notifications.
#include "bankfile/bank_send.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "base/coding.h"
#include "sample/sample_fixture.h"

namespace sorcom {
namespace {

using testing::Item;
using testing::PutRecord;
using testing::SampleFixture;
using wavtest::Bytes;
using wavtest::PatternBytes;

class BankSendTest : public SampleFixture {
 protected:
  CBank& bank() { return synth(0).m_bank; }
  void Put(const Bytes& record) { PutRecord(bank(), record); }
  int16_t Send() {
    TaskGuard guard(app->lock());
    return SendBankToSynth(synth(0));
  }
  // Commands of the messages the synth received, in order (put item 3, alias 6, ...).
  std::vector<uint8_t> Commands() {
    std::vector<uint8_t> out;
    for (const auto& m : emu(emu_id).Log()) {
      if (!m.is_short && m.bytes.size() > 4) out.push_back(m.bytes[4]);
    }
    return out;
  }
  std::string RecordName(size_t i) {
    SampleRecordView v{bank().sample_records().BlockAt(i), bank().sample_records().SizeAt(i)};
    return std::string(v.file_name().value_or("<none>"));
  }
};

TEST_F(BankSendTest, ItemsGoInOrderAndAnAliasGetsNoDataOfItsOwn) {
  const Bytes wav = PatternBytes(3000, 1);
  const std::string path = wavtest::MakeSoxWavFromSamples(dir.path(), "a.wav", 16, 1, 22050, wav);
  Put(Item(2, 1, 24, 1, "h1"));
  Put(Item(2, 400, 24, 2, "h400"));
  Put(Item(2, 401, 24, 3, "h401"));
  Put(Item(1, 130, 30, 4, "km"));
  Put(Item(3, 2, 60, 5, "pg"));
  bank().AddSampleRecord(path, 400, 0);
  bank().AddAlias(401, 400);
  ASSERT_EQ(Send(), 0);
  EXPECT_EQ(emu(emu_id).SampleData(400), wav);
  EXPECT_FALSE(emu(emu_id).SampleData(401).has_value());
  EXPECT_EQ(emu(emu_id).AliasTarget(401), 400);
  for (auto [kind, number] :
       std::vector<std::pair<uint8_t, uint16_t>>{{2, 1}, {2, 400}, {2, 401}, {1, 130}, {3, 2}}) {
    const SlotTable& table = kind == 1   ? bank().keymaps()
                             : kind == 2 ? bank().sample_headers()
                                         : bank().programs();
    ASSERT_TRUE(emu(emu_id).FindItem(kind, number).has_value()) << int(kind) << " " << number;
    EXPECT_EQ(*emu(emu_id).FindItem(kind, number),
              Bytes(table.BlockOf(number), table.BlockOf(number) + table.SizeOf(number)));
  }
  // Gets of the comparisons aside: header 1, the download of 400 (with its free-memory
  // report), header 400, header 401, the alias, the keymap, the program.
  std::vector<uint8_t> puts;
  for (uint8_t c : Commands())
    if (c != 2) puts.push_back(c);
  EXPECT_EQ(puts, (std::vector<uint8_t>{3, 12, 5, 3, 3, 6, 3, 3}));
  // The header of 400 took the file's name and format.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bank().sample_headers().BlockOf(400) + 6)),
            "a.wav");
  ExpectNothingDiscarded();
}

TEST_F(BankSendTest, NothingAtOrAboveTheSampleHeaderLimitIsSent) {
  // A bank read from a file holds every sample-header slot; the synth gets only what lies
  // below the limit, aliases included (their number and their target).
  ASSERT_EQ(bank().SampleHeaderLimit(), 512);
  Put(Item(2, 400, 24, 1, "low"));
  Put(Item(2, 600, 24, 2, "high"));
  bank().AddAlias(401, 400);
  bank().AddAlias(700, 400);
  bank().AddAlias(402, 600);
  ASSERT_EQ(Send(), 0);
  EXPECT_TRUE(emu(emu_id).FindItem(2, 400).has_value());
  EXPECT_FALSE(emu(emu_id).FindItem(2, 600).has_value());
  EXPECT_EQ(emu(emu_id).AliasTarget(401), 400);
  EXPECT_FALSE(emu(emu_id).AliasTarget(700).has_value());
  EXPECT_FALSE(emu(emu_id).AliasTarget(402).has_value());
  // The bank keeps what it does not send.
  EXPECT_TRUE(bank().sample_headers().IsOccupied(600));
  EXPECT_EQ(bank().NumAliases(), 3);
}

TEST_F(BankSendTest, StatusProgressAndUpdateRamInOrder) {
  Put(Item(3, 0, 40, 1, "p"));
  ASSERT_EQ(Send(), 0);
  const std::string name = synth(0).name();
  const auto texts = StatusTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Loading samples to " + name + " (0%) ...");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Loading keymaps to " + name + " (33%) ..."),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Loading programs to " + name + " (67%) ..."),
            texts.end());
  EXPECT_EQ(Progress().back(), 100);
  // Update RAM every 30 slots from slot 30 on: 17 times in 512 sample headers (30..510),
  // 17 times in each of the other two tables.
  size_t updates = 0;
  for (const auto& m : window.messages) updates += m.message == update_ram_message;
  EXPECT_EQ(updates, 3u * 17u);
}

TEST_F(BankSendTest, AMovedFileIsFoundBesideTheBankAndTheRecordTakesItsPath) {
  std::filesystem::create_directories(dir.File("banks"));
  const Bytes wav = PatternBytes(800, 2);
  wavtest::MakeSoxWavFromSamples(dir.File("banks"), "piano.wav", 16, 1, 22050, wav);
  bank().m_strFilePath = dir.File("banks") + "/my.sbf";
  Put(Item(2, 400, 24, 1, "p"));
  const std::string old_name = "C:\\OLD\\piano.wav";
  bank().AddSampleRecord(old_name, 400, 0);
  const size_t old_size = bank().sample_records().SizeAt(0);
  ASSERT_EQ(Send(), 0);
  EXPECT_EQ(emu(emu_id).SampleData(400), wav);
  const std::string found = dir.File("banks") + "/piano.wav";
  EXPECT_EQ(RecordName(0), found);
  EXPECT_EQ(bank().sample_records().SizeAt(0), old_size + found.size() - old_name.size());
  SampleRecordView v{bank().sample_records().BlockAt(0), bank().sample_records().SizeAt(0)};
  EXPECT_EQ(v.block_size(), bank().sample_records().SizeAt(0));
  EXPECT_EQ(v.sample_rate(), 22050u);  // the record took the file's format
  EXPECT_EQ(v.number(), 400);
}

TEST_F(BankSendTest, CancelledSubstituteSendsTheHeaderAndAFailedSampleGives140) {
  const std::string good = wavtest::MakeSoxWav(dir.path(), "g.wav", 16, 1, 22050, 100);
  dir.Write("junk.wav", "not a wave file");
  for (uint16_t n : {400, 401, 402}) Put(Item(2, n, 24, 1, "x"));
  bank().AddSampleRecord(dir.File("gone.wav"), 400, 0);
  bank().AddSampleRecord(good, 401, 0);
  platform.SetMessageBoxHandler([](uint16_t, const char*, const char*, unsigned, unsigned,
                                   void*) { return static_cast<int>(kIdCancel); },
                                nullptr);
  ASSERT_EQ(Send(), 0);  // cancelled: no data, but no failure either
  EXPECT_FALSE(emu(emu_id).SampleData(400).has_value());
  EXPECT_TRUE(emu(emu_id).FindItem(2, 400).has_value());
  EXPECT_TRUE(emu(emu_id).SampleData(401).has_value());

  bank().AddSampleRecord(dir.File("junk.wav"), 402, 0);
  EXPECT_EQ(Send(), 140);
  EXPECT_TRUE(emu(emu_id).FindItem(2, 402).has_value());
}

TEST_F(BankSendTest, ARefusedItemEndsTheSendWith138) {
  Put(Item(2, 400, 24, 1, "x"));
  Put(Item(3, 5, 40, 1, "p"));
  emu(emu_id).set_fault(sorcom_emu::Fault::kRefusePuts);
  EXPECT_EQ(Send(), 138);
  emu(emu_id).set_fault(sorcom_emu::Fault::kNone);
  EXPECT_FALSE(emu(emu_id).FindItem(3, 5).has_value());
  EXPECT_NE(Progress().empty() ? -1 : Progress().back(), 100);
}

TEST_F(BankSendTest, HaltEndsTheSendWith0AndNo100Percent) {
  Put(Item(2, 400, 24, 1, "x"));
  Put(Item(3, 5, 40, 1, "p"));
  bank().AddSampleRecord(dir.File("gone.wav"), 400, 0);
  while_shown = [this] { app->m_bHalt = 1; };
  EXPECT_EQ(Send(), 0);
  app->m_bHalt = 0;
  // The file was not found, so the header still goes; the halt ends the send after its slot.
  EXPECT_TRUE(emu(emu_id).FindItem(2, 400).has_value());
  EXPECT_FALSE(emu(emu_id).FindItem(3, 5).has_value());
  EXPECT_TRUE(Progress().empty() || Progress().back() != 100);
}

TEST_F(BankSendTest, AHaltAfterALocatedFileSendsNoDataAndNoHeader) {
  const std::string sub = wavtest::MakeSoxWav(dir.path(), "sub.wav", 16, 1, 22050, 100);
  Put(Item(2, 400, 24, 1, "x"));
  bank().AddSampleRecord(dir.File("gone.wav"), 400, 0);
  struct Answer {
    std::string path;
  } answer{sub};
  platform.SetOpenFileHandler(
      [](uint16_t, const char*, const char*, const char*, const char*, char* chosen, size_t cap,
         void* user) {
        std::snprintf(chosen, cap, "%s", static_cast<Answer*>(user)->path.c_str());
        return 1;
      },
      &answer);
  while_shown = [this] { app->m_bHalt = 1; };
  EXPECT_EQ(Send(), 0);
  platform.SetOpenFileHandler(nullptr, nullptr);
  app->m_bHalt = 0;
  EXPECT_FALSE(emu(emu_id).SampleData(400).has_value());
  EXPECT_FALSE(emu(emu_id).FindItem(2, 400).has_value());
}

// Wherever a halt comes, the synth bank is left holding what the synth holds: the items
// the send did not reach leave it, with the sample records of the headers among them.
TEST_F(BankSendTest, AHaltedSendLeavesTheSynthBankEqualToTheSynth) {
  const std::string wav = wavtest::MakeSoxWav(dir.path(), "a.wav", 16, 1, 22050, 3000);
  auto fill = [&] {
    bank().Clear();
    Put(Item(2, 400, 24, 1, "h400"));
    Put(Item(2, 401, 24, 2, "h401"));
    bank().AddSampleRecord(wav, 400, 0);
    bank().AddAlias(402, 400);
    Put(Item(1, 130, 30, 3, "k130"));
    Put(Item(1, 131, 30, 4, "k131"));
    Put(Item(3, 2, 60, 5, "p2"));
    Put(Item(3, 3, 60, 6, "p3"));
  };
  const std::vector<std::pair<uint8_t, uint16_t>> items = {{2, 400}, {2, 401}, {1, 130},
                                                           {1, 131}, {3, 2},   {3, 3}};
  bool completed = false;
  for (int n = 1; !completed && n < 200; ++n) {
    SCOPED_TRACE("halted at exchange " + std::to_string(n));
    fill();
    emu(emu_id).ClearMemory();
    int count = 0;
    synth(0).m_exchangeObserver = [&](const CSynth::Exchange&) {
      if (++count == n) app->m_bHalt = 1;
    };
    bool halted = false;
    {
      TaskGuard guard(app->lock());
      EXPECT_EQ(SendBankToSynth(synth(0), &halted), 0);
    }
    app->m_bHalt = 0;
    completed = !halted;
    for (const auto& [kind, number] : items) {
      const SlotTable& table = kind == 2   ? bank().sample_headers()
                               : kind == 1 ? bank().keymaps()
                                           : bank().programs();
      EXPECT_EQ(table.IsOccupied(number), emu(emu_id).HasRamItem(kind, number))
          << "kind " << int{kind} << " number " << number;
    }
    EXPECT_EQ(bank().FindSampleRecord(400) >= 0, bank().sample_headers().IsOccupied(400));
    EXPECT_EQ(bank().FindAlias(402, nullptr), emu(emu_id).AliasTarget(402).has_value());
    if (bank().sample_headers().IsOccupied(400)) {
      EXPECT_TRUE(emu(emu_id).SampleData(400).has_value());
    }
  }
  synth(0).m_exchangeObserver = nullptr;
  EXPECT_TRUE(completed) << "the send never ran to its end";
}

TEST_F(BankSendTest, AHeaderDeletedDuringAPromptIsNotSent) {
  Put(Item(2, 400, 24, 1, "x"));
  Put(Item(2, 401, 24, 2, "y"));
  bank().AddSampleRecord(dir.File("gone.wav"), 400, 0);
  while_shown = [this] {
    bank().DeleteSampleHeader(400, true);
    bank().DeleteSampleRecord(400);
  };
  EXPECT_EQ(Send(), 0);
  EXPECT_FALSE(emu(emu_id).FindItem(2, 400).has_value());
  EXPECT_TRUE(emu(emu_id).FindItem(2, 401).has_value());
}

TEST_F(BankSendTest, OldBankTakesFilesFromHeaderNames) {
  std::filesystem::create_directories(dir.File("b"));
  const Bytes frames = PatternBytes(4 * 200, 6);
  Bytes right;
  for (size_t i = 0; i < frames.size(); i += 4)
    right.insert(right.end(), frames.begin() + i + 2, frames.begin() + i + 4);
  wavtest::MakeSoxWavFromSamples(dir.File("b"), "Duo.wav", 16, 2, 22050, frames);
  Put(Item(2, 410, 24, 1, "Duo.wavr"));
  bank().m_nFormatVersion = 256;
  bank().m_strFilePath = dir.File("b") + "/old.sbf";
  ASSERT_EQ(Send(), 0);
  EXPECT_EQ(emu(emu_id).SampleData(410), right);
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace sorcom
