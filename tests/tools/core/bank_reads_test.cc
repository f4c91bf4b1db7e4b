// Reading a bank through the core, over the library of this process: the one pass over a
// whole bank gives what the single reads give, and what a program plays comes with the
// keys each entry covers.
#include "bank_reads.h"

#include <gtest/gtest.h>

#include <sstream>

#include "bank/item_record.h"
#include "failure.h"
#include "sorcom/sorcom.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"

namespace sorcom_tool::core {
namespace {

Bytes Record(uint8_t kind, uint16_t number, const std::string& name, const Bytes& data) {
  return sorcom::MakeItemRecord(kind, number, name, data);
}

// A program of one layer that plays `keymap`.
Bytes Program(uint16_t number, uint16_t keymap) {
  Bytes data(20, 0);
  data[2] = 1;
  data[4] = 8;
  data[18] = keymap & 0xFF;
  data[19] = keymap >> 8;
  return Record(3, number, "prog " + std::to_string(number), data);
}

std::string Describe(const HeaderState& h) {
  std::ostringstream o;
  o << h.row.number << " " << h.row.name << " " << h.row.bytes << " ext=" << h.facts.external
    << " alias=" << (h.facts.alias_of ? *h.facts.alias_of : -1) << " by=" << h.facts.played_by
    << " rate=" << h.rate << " file=" << h.file << " bits=" << h.bits
    << " size=" << h.original_bytes;
  if (h.fields) o << " end=" << h.fields->LoopEndFrame() << " looped=" << h.fields->Looped();
  return o.str();
}

class CoreBankReads : public ::testing::Test {
 protected:
  void SetUp() override {
    SORCOMRESETSCRATCHBANK(kScratchBank);
    wav_ = sorcom::wavtest::MakeSoxWav(dir_.path(), "tone.wav", 16, 1, 22050, 2000);
    ASSERT_EQ(SORCOMSENDWAVTOSAMPLESLOTINSCRATCHBANK(kScratchBank, wav_.c_str(), 60, 0, 330, -1),
              SORCOM_OK);
    // 331 plays 330's sample data; keymap 130 plays 330 up to B3 and 331 above.
    Bytes h331 = ReadRecord(Kind::kHeaders, BankRef::Scratch(), 330);
    h331[2] = 331 & 0xFF;
    h331[3] = 331 >> 8;
    ASSERT_EQ(SORCOMINSERTSAMPLEHDRINSCRATCHBANK(kScratchBank, h331.data(), 331), SORCOM_OK);
    const uint8_t alias[6] = {5, 0, 331 & 0xFF, 331 >> 8, 330 & 0xFF, 330 >> 8};
    ASSERT_EQ(SORCOMINSERTALIASINSCRATCHBANK(kScratchBank, alias), SORCOM_OK);
    const Bytes keymap = Record(
        1, 130, "split", {0, 127, 59, 0, 330 & 0xFF, 330 >> 8, 127, 0, 331 & 0xFF, 331 >> 8});
    ASSERT_EQ(SORCOMINSERTKEYMAPINSCRATCHBANK(kScratchBank, keymap.data(), 130), SORCOM_OK);
    ASSERT_EQ(SORCOMINSERTPROGRAMINSCRATCHBANK(kScratchBank, Program(5, 130).data(), 5), SORCOM_OK);
    ASSERT_EQ(SORCOMINSERTPROGRAMINSCRATCHBANK(kScratchBank, Program(6, 131).data(), 6), SORCOM_OK);
  }
  void TearDown() override { SORCOMRESETSCRATCHBANK(kScratchBank); }

  sorcom::testing::TempDir dir_;
  std::string wav_;
};

TEST_F(CoreBankReads, OnePassGivesWhatTheSingleReadsGive) {
  const BankState s = ReadBankState(BankRef::Scratch());
  EXPECT_EQ(s.counts.programs, 2);
  EXPECT_EQ(s.counts.keymaps, 1);
  EXPECT_EQ(s.counts.sample_headers, 2);
  ASSERT_EQ(s.programs.size(), 2u);
  EXPECT_EQ(s.programs[0].number, 5);
  EXPECT_EQ(s.programs[0].name, "prog 5");
  EXPECT_EQ(s.programs[0].plays, std::vector<unsigned>{130});
  EXPECT_EQ(s.programs[1].plays, std::vector<unsigned>{131});
  ASSERT_EQ(s.keymaps.size(), 1u);
  EXPECT_EQ(s.keymaps[0].plays, (std::vector<unsigned>{330, 331}));
  const std::vector<ItemRow> listed = ListItems(Kind::kPrograms, BankRef::Scratch());
  ASSERT_EQ(listed.size(), s.programs.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].number, s.programs[i].number);
    EXPECT_EQ(listed[i].bytes, s.programs[i].bytes);
  }
  ASSERT_EQ(s.headers.size(), 2u);
  const HeaderState& own = s.headers[0];
  EXPECT_TRUE(own.facts.external);
  EXPECT_FALSE(own.facts.alias_of);
  EXPECT_EQ(own.file, wav_);
  EXPECT_EQ(own.rate, 22050u);
  EXPECT_EQ(own.bits, 16u);
  EXPECT_EQ(own.original_bytes, 2000u * 16u);
  ASSERT_TRUE(own.fields);
  EXPECT_EQ(own.fields->LoopEndFrame(), 2000u);
  EXPECT_EQ(s.headers[1].facts.alias_of, 330);
  for (const HeaderState& h : s.headers) {
    HeaderState single = ReadHeaderState(BankRef::Scratch(), h.row.number);
    EXPECT_EQ(Describe(single), Describe(h));
  }
}

TEST_F(CoreBankReads, WhatAnItemPlaysComesWithTheKeysOfEachEntry) {
  const struct {
    const char* what;
    Kind kind;
    int number;
    std::string keymaps;  // "number:low-high>header,..." per keymap; "number:missing"
    std::vector<int> headers;
  } cases[] = {
      {"a program", Kind::kPrograms, 5, "130:0-59>330,60-127>331;", {330, 331}},
      {"a program whose keymap is missing", Kind::kPrograms, 6, "131:missing;", {}},
      {"a keymap", Kind::kKeymaps, 130, "130:0-59>330,60-127>331;", {330, 331}},
      {"a sample header", Kind::kHeaders, 330, "", {330}},
  };
  for (const auto& c : cases) {
    const ItemDetails d = ReadItemDetails(c.kind, BankRef::Scratch(), c.number);
    std::string keymaps;
    for (const KeymapPlay& k : d.keymaps) {
      keymaps += std::to_string(k.number) + ":";
      if (k.missing) keymaps += "missing";
      for (const KeymapEntry& e : k.view.entries) {
        keymaps += (keymaps.back() == ':' ? "" : ",") + std::to_string(e.low) + "-" +
                   std::to_string(e.high) + ">" + std::to_string(e.header);
      }
      keymaps += ";";
    }
    EXPECT_EQ(keymaps, c.keymaps) << c.what;
    std::vector<int> headers;
    for (const HeaderState& h : d.headers) headers.push_back(h.row.number);
    EXPECT_EQ(headers, c.headers) << c.what;
  }
  const ItemDetails header = ReadItemDetails(Kind::kHeaders, BankRef::Scratch(), 330);
  EXPECT_EQ(header.sample.file, wav_);
  EXPECT_EQ(header.facts.data_played_by, 2);
  try {
    ReadItemDetails(Kind::kPrograms, BankRef::Scratch(), 7);
    ADD_FAILURE() << "an empty slot read";
  } catch (const Failure& f) {
    EXPECT_STREQ(f.what(), "no program 7 in the scratch bank");
  }
}

TEST_F(CoreBankReads, FreeNumbersAreTheEmptySlots) {
  EXPECT_TRUE(Occupied(Kind::kPrograms, BankRef::Scratch(), 5));
  EXPECT_FALSE(Occupied(Kind::kPrograms, BankRef::Scratch(), 7));
  EXPECT_EQ(NextFree(Kind::kPrograms, BankRef::Scratch(), 5, 128), 7);
  EXPECT_EQ(NextFree(Kind::kPrograms, BankRef::Scratch(), 0, 5), 0);
  EXPECT_EQ(NextFree(Kind::kHeaders, BankRef::Scratch(), 330, 332), -1);
}

}  // namespace
}  // namespace sorcom_tool::core
