// Bank files on disk: the header as bytes, the sections in order, round trips that are
// byte for byte the same, files of the old header and of the versions without sample
// records, damaged and foreign files, names in Windows form, and saves that fail without
// harming the old file. Fixtures are built here: by the writer, or by hand for old and
// damaged files.
#include "bankfile/bank_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bank/alias_record.h"
#include "bank/bank.h"
#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "bankfile/bank_file_header.h"
#include "base/coding.h"
#include "base/library_values.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds an item whose whole record, header included, is block_size bytes, so sizes can be added
// up directly in the offset arithmetic. block_size must be at least kItemHeaderSize, because the
// subtraction is unsigned and would wrap to a huge vector.
Bytes Item(uint8_t kind, uint16_t number, size_t block_size, uint8_t seed,
           const char* name = "item") {
  Bytes data(block_size - kItemHeaderSize);
  // The pattern wraps at 256: seed 1 gives 1, 4, 7 and so on. Different seeds make records of
  // equal size distinguishable.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed + 3 * i);
  return MakeItemRecord(kind, number, name, data);
}

// The rate of 44100 is deliberately non-zero: a record made by the reader from an item name has
// rate 0, so the two origins can be told apart.
Bytes SampleRecord(const std::string& file, uint16_t number, uint32_t length) {
  SampleRecordFields f;
  f.number = number;
  f.bits_per_sample = 16;
  f.channel = 1;
  f.sample_rate = 44100;
  f.sample_length = length;
  return MakeSampleRecord(file, f);
}

std::string ToText(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Neither this nor U32 checks bounds. Callers first make sure that the file holds at least a full
// header.
uint16_t U16(const std::string& file, size_t at) {
  return DecodeFixed16(reinterpret_cast<const uint8_t*>(file.data()) + at);
}
uint32_t U32(const std::string& file, size_t at) {
  return DecodeFixed32(reinterpret_cast<const uint8_t*>(file.data()) + at);
}

// Every record of a bank, in file order, for comparing two banks.
std::vector<Bytes> Contents(const CBank& bank) {
  std::vector<Bytes> all;
  for (const SlotTable* t : {&bank.programs(), &bank.keymaps(), &bank.sample_headers()}) {
    for (int slot = 0; slot < static_cast<int>(t->slot_count()); ++slot) {
      if (t->IsOccupied(slot))
        all.emplace_back(t->BlockOf(slot), t->BlockOf(slot) + t->SizeOf(slot));
    }
    all.push_back({});  // table boundary
  }
  for (const RecordList* l : {&bank.aliases(), &bank.sample_records()}) {
    for (size_t i = 0; i < l->count(); ++i)
      all.emplace_back(l->BlockAt(i), l->BlockAt(i) + l->SizeAt(i));
    all.push_back({});
  }
  return all;
}

class BankFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir.File(name); }
  bool Write(CBank& b, const std::string& name, uint16_t flag = 0) {
    // Starts as a failure value, so a successful save has to store kNone itself for the check
    // below to pass. Tests that expect a failure start from kNone instead.
    FileError cause = FileError::kGeneric;
    const bool ok = WriteBankFile(Path(name).c_str(), flag, b, &cause);
    EXPECT_EQ(ok, cause == FileError::kNone);
    return ok;
  }
  uint16_t Read(CBank& b, const std::string& name) { return ReadBankFile(Path(name).c_str(), b); }

  // A bank with something in every section.
  void Fill(CBank& b) {
    // The sizes are fixed points for the offset arithmetic in other tests: programs 100 + 60 = 160
    // bytes, keymaps 40, sample headers 50 + 70 = 120, and two aliases of 6 bytes each. Changing
    // one of them shifts the expected header fields and the places where the damage test patches
    // the file.
    b.PutProgram(3, Item(3, 3, 100, 1).data(), 100);
    b.PutProgram(7, Item(3, 7, 60, 2).data(), 60);
    b.PutKeymap(0, Item(1, 0, 40, 3).data(), 40);
    b.PutSampleHeader(400, Item(2, 400, 50, 4, "piano.wav").data(), 50);
    b.PutSampleHeader(401, Item(2, 401, 70, 5).data(), 70);
    b.AddAlias(402, 400);
    b.AddAlias(403, 401);
    // The two lengths, 1000 and 234, add up to the 1234 that the header test expects at offset
    // 100.
    b.AppendSampleRecord(SampleRecord("C:\\SND\\piano.wav", 400, 1000));
    b.AppendSampleRecord(SampleRecord("strings.wav", 401, 234));
    b.m_strDescription = "a test bank";
  }

  testing::TempDir dir;
  // Both banks receive the address of this one object, so it has to stay declared before them:
  // members are constructed in declaration order and destroyed in reverse.
  LibraryValues values;
  CBank bank{&values};
  CBank read{&values};
};

TEST_F(BankFileTest, AnEmptyBankIsABareHeaderAndReadsBackEmpty) {
  ASSERT_TRUE(Write(bank, "empty.sbf"));
  const std::string file = dir.Read("empty.sbf");
  ASSERT_EQ(file.size(), kBankHeaderSize);
  EXPECT_EQ(file.substr(0, 9), std::string("SORVELLO\0", 9));
  EXPECT_EQ(file.substr(32, 5), std::string("Bank\0", 5));
  EXPECT_EQ(U16(file, 64), 258);
  // Everything else, counts and offsets included, is zero.
  EXPECT_TRUE(std::all_of(file.begin() + 66, file.end(), [](char c) { return c == 0; }));

  read.m_nFormatVersion = 0x0100;
  read.PutProgram(1, Item(3, 1, 30, 9).data(), 30);
  EXPECT_EQ(Read(read, "empty.sbf"), kResultOk);
  EXPECT_EQ(read.NumPrograms(), 0);
  EXPECT_EQ(read.m_nFormatVersion, 258);
  EXPECT_EQ(read.m_strFilePath, Path("empty.sbf"));
}

TEST_F(BankFileTest, HeaderDescribesExactlyTheSectionsWritten) {
  Fill(bank);
  ASSERT_TRUE(Write(bank, "flag0.sbf", 0));
  ASSERT_TRUE(Write(bank, "flag1.sbf", 1));
  const std::string f0 = dir.Read("flag0.sbf");
  const std::string f1 = dir.Read("flag1.sbf");
  const uint32_t P = 160, K = 40, H = 120, A = 12;
  const uint32_t S =
      static_cast<uint32_t>(bank.sample_records().SizeAt(0) + bank.sample_records().SizeAt(1));
  ASSERT_EQ(f0.size(), 264 + P + K + H + A + S);
  struct Field {
    size_t offset;
    int width;
    uint32_t value;
  };
  const Field fields[] = {
      {68, 2, 2},
      {70, 2, 1},
      {72, 2, 2},
      {74, 2, 0},
      {76, 4, 0},
      {80, 4, 264},
      {84, 4, 264 + P},
      {88, 4, 264 + P + K},
      {92, 4, 0},
      {96, 4, P + K + H},
      {100, 4, 1234},
      {168, 2, 2},
      {170, 4, 264 + P + K + H + A},
      {174, 2, 2},
      {176, 4, 264 + P + K + H},
      {66, 2, 0},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(f.width == 2 ? U16(f0, f.offset) : U32(f0, f.offset), f.value)
        << "offset " << f.offset;
  }
  EXPECT_EQ(f0.substr(104, 64), std::string("a test bank") + std::string(53, '\0'));
  EXPECT_EQ(f0.substr(180), f1.substr(180));
  EXPECT_TRUE(std::all_of(f0.begin() + 180, f0.begin() + 264, [](char c) { return c == 0; }));
  // The flag changes only the stored-sample fields.
  EXPECT_EQ(U16(f1, 74), 2);
  EXPECT_EQ(U32(f1, 92), f1.size());
  std::string f1_masked = f1;
  f1_masked.replace(74, 2, 2, '\0');
  f1_masked.replace(92, 4, 4, '\0');
  EXPECT_EQ(f1_masked, f0);
  // The sections are the records as the bank holds them, in slot and list order.
  std::string expected;
  for (const Bytes& r : Contents(bank)) expected += ToText(r);
  EXPECT_EQ(f0.substr(264), expected);
  EXPECT_EQ(bank.m_nFormatVersion, 258);
  EXPECT_EQ(bank.m_strFilePath, Path("flag1.sbf"));
}

TEST_F(BankFileTest, ProgramsInSlotsThreeAndSevenAndOneKeymap) {
  bank.PutProgram(3, Item(3, 3, 100, 1).data(), 100);
  bank.PutProgram(7, Item(3, 7, 60, 2).data(), 60);
  bank.PutKeymap(20, Item(1, 20, 40, 3).data(), 40);
  ASSERT_TRUE(Write(bank, "b.sbf"));
  const std::string f = dir.Read("b.sbf");
  EXPECT_EQ(U32(f, 80), 264u);
  EXPECT_EQ(U32(f, 84), 424u);
  // A section without records has offset 0, not the position where it would have started. For the
  // sample headers that position would be 264 + 160 + 40 = 464.
  EXPECT_EQ(U32(f, 88), 0u);
  EXPECT_EQ(U32(f, 176), 0u);
  EXPECT_EQ(U32(f, 170), 0u);
  EXPECT_EQ(U32(f, 96), 200u);
}

TEST_F(BankFileTest, RoundTripKeepsEveryRecordAndIsByteIdentical) {
  // A full bank: every program, keymap and sample-header slot, 1024 aliases and records.
  values.RaiseSampleHeaderLimit();
  auto put = [](auto put_fn, const Bytes& r) { return put_fn(r.data(), r.size()); };
  for (int i = 0; i < 512; ++i) {
    put([&](const uint8_t* r, size_t n) { return bank.PutProgram(i, r, n); },
        Item(3, i, 22 + (i * 7) % 300, i));
    put([&](const uint8_t* r, size_t n) { return bank.PutKeymap(i, r, n); },
        Item(1, i, 24 + (i * 5) % 200, i + 1));
  }
  for (int i = 0; i < 1024; ++i) {
    put([&](const uint8_t* r, size_t n) { return bank.PutSampleHeader(i, r, n); },
        Item(2, i, 46 + i % 40, i + 2));
    bank.AddAlias(static_cast<uint16_t>(i), static_cast<uint16_t>(1023 - i));
    bank.AppendSampleRecord(SampleRecord("sample" + std::to_string(i) + ".wav", i, i * 3));
  }
  bank.m_strDescription = std::string(70, 'd');
  ASSERT_TRUE(Write(bank, "full.sbf"));
  ASSERT_EQ(Read(read, "full.sbf"), kResultOk);
  EXPECT_EQ(Contents(read), Contents(bank));
  EXPECT_EQ(read.m_strDescription, std::string(64, 'd'));
  EXPECT_EQ(read.NumSampleRecords(), 1024);
  ASSERT_TRUE(Write(read, "again.sbf"));
  EXPECT_EQ(dir.Read("again.sbf"), dir.Read("full.sbf"));
}

// A file in the old 258-byte header layout, built by hand: programs, sample headers and
// (for 257) a sample-record section.
std::string OldFile(uint16_t version, const Bytes& program, const Bytes& header1,
                    const Bytes& header2, const Bytes& sample_record) {
  // The layout has no alias fields. Compared with the 264-byte header, the fields used here from
  // the program offset onward lie 6 bytes lower: 80 becomes 74, 88 becomes 82, the description at
  // 104 becomes 98, and 168 and 170 become 162 and 164.
  std::string f(258, '\0');
  // The old header is marked by this mixed-case spelling, the new one by capitals. The two are not
  // interchangeable, and the case must match exactly.
  f.replace(0, 8, "Sorvello");
  auto put16 = [&](size_t at, uint16_t v) { EncodeFixed16(reinterpret_cast<uint8_t*>(&f[at]), v); };
  auto put32 = [&](size_t at, uint32_t v) { EncodeFixed32(reinterpret_cast<uint8_t*>(&f[at]), v); };
  put16(64, version);
  put16(66, 1);
  put16(70, 2);
  put32(74, 258);
  put32(82, static_cast<uint32_t>(258 + program.size()));
  f.replace(98, 9, "old bank\0", 9);
  // Count and offset are filled in for version 256 too, and the caller may append a record. A
  // reader of 256 has to go by the version and ignore them.
  put16(162, 1);
  put32(164, static_cast<uint32_t>(258 + program.size() + header1.size() + header2.size()));
  return f + ToText(program) + ToText(header1) + ToText(header2) + ToText(sample_record);
}

TEST_F(BankFileTest, OldHeaderVersionsTakeSampleRecordsFromTheFileOrFromNames) {
  const Bytes program = Item(3, 9, 40, 1);
  const Bytes left = Item(2, 340, 46, 2, "piano.wavl");
  const Bytes right = Item(2, 341, 46, 3, "Piano.WAVR");
  const Bytes record = SampleRecord("strings.wav", 341, 77);
  for (uint16_t version : {uint16_t{256}, uint16_t{257}}) {
    SCOPED_TRACE(version);
    dir.Write("old.sbf", OldFile(version, program, left, right, record));
    ASSERT_EQ(Read(read, "old.sbf"), kResultOk);
    EXPECT_EQ(read.m_nFormatVersion, version);
    EXPECT_EQ(read.NumPrograms(), 1);
    EXPECT_EQ(ToBytes(std::string(reinterpret_cast<const char*>(read.programs().BlockOf(9)), 40)),
              program);
    EXPECT_EQ(read.NumSampleHeaders(), 2);
    EXPECT_EQ(read.NumAliases(), 0);
    EXPECT_EQ(read.m_strDescription, "old bank");
    if (version == 257) {
      ASSERT_EQ(read.NumSampleRecords(), 1);
      EXPECT_EQ(
          Bytes(read.sample_records().BlockAt(0), read.sample_records().BlockAt(0) + record.size()),
          record);
    } else {
      // Made from the names; the WAV files are missing, so bits, rate and length are 0.
      ASSERT_EQ(read.NumSampleRecords(), 2);
      const SampleRecordView a{read.sample_records().BlockAt(0), read.sample_records().SizeAt(0)};
      const SampleRecordView b{read.sample_records().BlockAt(1), read.sample_records().SizeAt(1)};
      EXPECT_EQ(*a.file_name(), "piano.wav");
      EXPECT_EQ(*a.number(), 340);
      EXPECT_EQ(*a.channel(), 1);
      EXPECT_EQ(*b.file_name(), "Piano.WAV");
      EXPECT_EQ(*b.channel(), 2);
      EXPECT_EQ(*b.sample_rate(), 0u);
    }
  }
}

TEST_F(BankFileTest, EverySampleHeaderSlotIsCarriedWhateverTheLimit) {
  // The limit stays at 512: it governs what goes to a synth, not what a file holds.
  ASSERT_EQ(bank.SampleHeaderLimit(), 512);
  const Bytes below = Item(2, 511, 46, 1), high = Item(2, 600, 50, 2), top = Item(2, 1023, 60, 3);
  bank.PutSampleHeader(511, below.data(), below.size());
  bank.PutSampleHeader(600, high.data(), high.size());
  bank.PutSampleHeader(1023, top.data(), top.size());
  bank.AddAlias(700, 600);
  bank.AppendSampleRecord(SampleRecord("high.wav", 600, 5));
  ASSERT_TRUE(Write(bank, "high.sbf"));
  const std::string file = dir.Read("high.sbf");
  EXPECT_EQ(U16(file, 72), 3);
  EXPECT_EQ(file.size(), 264 + 46 + 50 + 60 + 6 + bank.sample_records().SizeAt(0));
  ASSERT_EQ(Read(read, "high.sbf"), kResultOk);
  EXPECT_EQ(Contents(read), Contents(bank));

  // An old file without sample records makes them from the names of every header.
  dir.Write("old.sbf", OldFile(256, Item(3, 9, 40, 1), Item(2, 340, 46, 2, "low.wav"),
                               Item(2, 900, 46, 3, "high.wavr"), {}));
  ASSERT_EQ(Read(read, "old.sbf"), kResultOk);
  EXPECT_EQ(read.NumSampleHeaders(), 2);
  EXPECT_TRUE(read.sample_headers().IsOccupied(900));
  ASSERT_EQ(read.NumSampleRecords(), 2);
  const SampleRecordView second{read.sample_records().BlockAt(1), read.sample_records().SizeAt(1)};
  EXPECT_EQ(*second.number(), 900);
  EXPECT_EQ(*second.file_name(), "high.wav");
}

TEST_F(BankFileTest, FilesThatAreNotBankFiles) {
  Fill(bank);
  ASSERT_TRUE(Write(bank, "good.sbf"));
  const std::string good = dir.Read("good.sbf");
  auto with = [&](size_t at, const std::string& bytes) {
    std::string f = good;
    f.replace(at, bytes.size(), bytes);
    return f;
  };
  const std::string old_header = OldFile(257, Item(3, 1, 30, 1), Item(2, 2, 46, 1),
                                         Item(2, 3, 46, 1), SampleRecord("a.wav", 2, 1));
  struct Case {
    const char* what;
    std::string contents;
  } cases[] = {
      {"lower-case magic", with(0, "sorvello")},
      {"longer magic", with(0, "SORVELLOS")},
      {"no magic", with(0, std::string(32, '\0'))},
      {"new header cut short", good.substr(0, 263)},
      {"old header cut short", old_header.substr(0, 257)},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("bad.sbf", c.contents);
    read.PutProgram(1, Item(3, 1, 30, 9).data(), 30);
    EXPECT_EQ(Read(read, "bad.sbf"), kResultNotBankFile);
    EXPECT_EQ(read.NumPrograms(), 0) << "the bank is emptied";
    EXPECT_EQ(read.m_strFilePath, "");
  }
  // Names without a file: missing, null, empty, a directory; a FIFO cannot be read.
  EXPECT_EQ(Read(read, "missing.sbf"), kResultBankMissing);
  EXPECT_EQ(ReadBankFile(nullptr, read), kResultBankMissing);
  EXPECT_EQ(ReadBankFile("", read), kResultBankMissing);
  std::filesystem::create_directory(Path("dir.sbf"));
  EXPECT_EQ(Read(read, "dir.sbf"), kResultBankMissing);
  ASSERT_EQ(::mkfifo(Path("fifo.sbf").c_str(), 0600), 0);
  EXPECT_EQ(Read(read, "fifo.sbf"), kResultNotBankFile);
}

TEST_F(BankFileTest, DamagedRecordsKeepWhatWasReadWholeAndStop) {
  Fill(bank);
  ASSERT_TRUE(Write(bank, "good.sbf"));
  const std::string good = dir.Read("good.sbf");
  const size_t prog2 = 264 + 100, keymap = 264 + 160, sh2 = 264 + 160 + 40 + 50;
  const size_t aliases = 264 + 160 + 40 + 120, samples = aliases + 12;
  const size_t sample2 = samples + bank.sample_records().SizeAt(0);
  auto with = [&](size_t at, const std::string& bytes) {
    std::string f = good;
    f.replace(at, bytes.size(), bytes);
    return f;
  };
  auto u16 = [](uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  };
  auto u32 = [](uint32_t v) {
    std::string s(4, '\0');
    EncodeFixed32(reinterpret_cast<uint8_t*>(s.data()), v);
    return s;
  };
  struct Case {
    const char* what;
    std::string contents;
    int programs, keymaps, headers, aliases, samples;
  } cases[] = {
      {"program number 512", with(prog2 + 2, u16(512)), 1, 0, 0, 0, 0},
      {"kind 0", with(prog2, std::string(1, '\0')), 1, 0, 0, 0, 0},
      {"kind 5", with(prog2, "\x05"), 1, 0, 0, 0, 0},
      {"a keymap's kind among the programs", with(prog2, "\x01"), 1, 0, 0, 0, 0},
      // Counts that run past their section meet the next section's records.
      {"a program count of 600", with(68, u16(600)), 2, 0, 0, 0, 0},
      {"a program count of 65535", with(68, u16(65535)), 2, 0, 0, 0, 0},
      {"a keymap count of 2", with(70, u16(2)), 2, 1, 0, 0, 0},
      {"record over 32767 bytes", with(keymap + 4, u16(40000)), 2, 0, 0, 0, 0},
      {"sample-header number 1024", with(sh2 + 2, u16(1024)), 2, 1, 1, 0, 0},
      {"file ends inside the last record", good.substr(0, good.size() - 1), 2, 1, 2, 2, 1},
      {"file ends inside an item header", good.substr(0, keymap + 10), 2, 0, 0, 0, 0},
      {"record claims more than the file", with(prog2 + 4, u16(32000)), 1, 0, 0, 0, 0},
      {"programs without offset", with(80, u32(0)), 0, 0, 0, 0, 0},
      {"keymaps without offset", with(84, u32(0)), 2, 0, 0, 0, 0},
      {"sample headers without offset", with(88, u32(0)), 2, 1, 0, 0, 0},
      {"aliases without offset", with(176, u32(0)), 2, 1, 2, 0, 0},
      {"file ends inside the aliases", good.substr(0, aliases + 8), 2, 1, 2, 1, 0},
      {"sample records without offset", with(170, u32(0)), 2, 1, 2, 2, 0},
      {"sample record of 16 bytes", with(sample2, u32(16)), 2, 1, 2, 2, 1},
      {"sample record over 65535 bytes", with(sample2, u32(65536)), 2, 1, 2, 2, 1},
      {"sample record size 0", with(samples, u32(0)), 2, 1, 2, 2, 0},
      {"sample record number 1025", with(sample2 + 4, u16(1025)), 2, 1, 2, 2, 1},
      {"sample name without NUL", with(good.size() - 1, "x"), 2, 1, 2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("bad.sbf", c.contents);
    EXPECT_EQ(Read(read, "bad.sbf"), kResultBankRecord);
    EXPECT_EQ(read.NumPrograms(), c.programs);
    EXPECT_EQ(read.NumKeymaps(), c.keymaps);
    EXPECT_EQ(read.NumSampleHeaders(), c.headers);
    EXPECT_EQ(read.NumAliases(), c.aliases);
    EXPECT_EQ(read.NumSampleRecords(), c.samples);
    EXPECT_EQ(read.m_strFilePath, Path("bad.sbf"));
    // What was kept was kept whole.
    if (c.programs > 0) {
      EXPECT_EQ(Bytes(read.programs().BlockOf(3), read.programs().BlockOf(3) + 100),
                Item(3, 3, 100, 1));
    }
  }
  // A sample record number of exactly 1024 is still accepted.
  dir.Write("edge.sbf", with(sample2 + 4, u16(1024)));
  EXPECT_EQ(Read(read, "edge.sbf"), kResultOk);
}

TEST_F(BankFileTest, CountsAreLimitedAndRepeatedSlotsCountOnce) {
  // 513 program records under one announced count of 600: record 513 (for slot 5 again)
  // is never read; two records for slot 9 leave the second and count once.
  std::string records;
  for (int i = 0; i < 512; ++i) records += ToText(Item(3, i == 10 ? 9 : i, 30, 1));
  records += ToText(Item(3, 5, 30, 99));
  std::string f(264, '\0');
  f.replace(0, 8, "SORVELLO");
  EncodeFixed16(reinterpret_cast<uint8_t*>(&f[64]), 258);
  EncodeFixed16(reinterpret_cast<uint8_t*>(&f[68]), 600);
  EncodeFixed32(reinterpret_cast<uint8_t*>(&f[80]), 264);
  dir.Write("many.sbf", f + records);
  EXPECT_EQ(Read(read, "many.sbf"), kResultOk);
  EXPECT_EQ(read.NumPrograms(), 511);
  EXPECT_EQ(Bytes(read.programs().BlockOf(5), read.programs().BlockOf(5) + 30), Item(3, 5, 30, 1));
  EXPECT_FALSE(read.programs().IsOccupied(10));
}

TEST_F(BankFileTest, WindowsNamesAreFoundWithoutRegardToCase) {
  std::filesystem::create_directory(Path("Banks"));
  std::string windows_dir = "C:" + dir.path();
  std::replace(windows_dir.begin(), windows_dir.end(), '/', '\\');
  Fill(bank);
  // A new file lands in the existing directory, whatever case the name gives it.
  ASSERT_TRUE(WriteBankFile((windows_dir + "\\BANKS\\My.SBF").c_str(), 0, bank, nullptr));
  EXPECT_TRUE(std::filesystem::exists(Path("Banks/My.SBF")));
  EXPECT_EQ(bank.m_strFilePath, windows_dir + "\\BANKS\\My.SBF");
  // Saving again under another spelling replaces that file instead of adding one.
  bank.m_strDescription = "second";
  ASSERT_TRUE(WriteBankFile((windows_dir + "\\banks\\MY.sbf").c_str(), 0, bank, nullptr));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("Banks")), {}), 1);
  EXPECT_EQ(ReadBankFile((windows_dir + "\\bAnKs\\my.sbf").c_str(), read), kResultOk);
  EXPECT_EQ(read.m_strDescription, "second");
}

TEST_F(BankFileTest, FailedSavesLeaveTheOldFileAndNoTemporaryFile) {
  Fill(bank);
  ASSERT_TRUE(Write(bank, "kept.sbf"));
  const std::string old = dir.Read("kept.sbf");
  ::chmod(Path("kept.sbf").c_str(), 0640);
  std::filesystem::create_directory(Path("adir.sbf"));
  dir.Write("plain", "x");
  struct Case {
    std::string name;
    FileError cause;
  } cases[] = {
      {Path("adir.sbf"), FileError::kAccessDenied},  // a directory cannot be replaced
      {Path("nodir/x.sbf"), FileError::kNotFound},   // no such directory
      {Path("plain/x.sbf"), FileError::kNotFound},   // a file where a directory should be
      {Path("") + "/", FileError::kNotFound},        // no file name at all
      {"", FileError::kNotFound},
  };
  bank.m_nFormatVersion = 0x0100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileError cause = FileError::kNone;
    EXPECT_FALSE(WriteBankFile(c.name.c_str(), 0, bank, &cause));
    EXPECT_EQ(cause, c.cause);
    EXPECT_EQ(bank.m_strFilePath, Path("kept.sbf")) << "the bank is unchanged";
    EXPECT_EQ(bank.m_nFormatVersion, 0x0100);
  }
  EXPECT_FALSE(WriteBankFile(nullptr, 0, bank, nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(Path("adir.sbf")));
  EXPECT_EQ(dir.Read("kept.sbf"), old);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"adir.sbf", "kept.sbf", "plain"}));
  // A save over the old file keeps its permissions.
  ASSERT_TRUE(Write(bank, "kept.sbf"));
  struct stat st;
  ASSERT_EQ(::stat(Path("kept.sbf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FileErrorMessage, TextsByCause) {
  struct Case {
    FileError cause;
    const char* text;  // null: nothing is shown
  } cases[] = {
      {FileError::kNone, "File operation cancelled."},
      {FileError::kGeneric, "An unexpected error occurred while writing B.SBF."},
      {FileError::kTooManyOpen, "An unexpected error occurred while writing B.SBF."},
      {FileError::kBadSeek, "An unexpected error occurred while writing B.SBF."},
      {FileError::kNotFound,
       "B.SBF\nCannot find this file.\nPlease verify that the correct path and file name are "
       "given."},
      {FileError::kAccessDenied,
       "Unable to write to B.SBF, it is read-only or opened by someone else."},
      {FileError::kDiskFull, "Destination disk drive is full."},
      {FileError::kEndOfFile, nullptr},
  };
  for (const Case& c : cases) {
    const auto text = FileErrorMessage("B.SBF", c.cause);
    ASSERT_EQ(text.has_value(), c.text != nullptr) << static_cast<int>(c.cause);
    if (text) {
      EXPECT_EQ(*text, c.text);
    }
  }
}

TEST_F(BankFileTest, AWriteThatFailsAtAnyStepLeavesThePreviousFile) {
  Fill(bank);
  ASSERT_TRUE(Write(bank, "kept.sbf"));
  const std::string old = dir.Read("kept.sbf");
  bank.m_strDescription = "changed";
  auto faults = std::make_shared<testing::FaultyFiles>();
  FileSystem files;
  files.InstallFaults(faults);
  // Count the writes of a whole save, then fail each in turn, and fill the disk.
  ASSERT_TRUE(WriteBankFile(Path("count.sbf").c_str(), 0, bank, nullptr, files));
  const int writes = faults->writes();
  ASSERT_GT(writes, 0);
  std::filesystem::remove(Path("count.sbf"));
  for (int nth = 1; nth <= writes + 2; ++nth) {
    SCOPED_TRACE(nth);
    faults->Clear();
    if (nth <= writes) {
      faults->FailWrite(nth);
    } else {
      faults->DiskFullAfter(nth == writes + 1 ? 0 : 100);
    }
    FileError cause = FileError::kNone;
    EXPECT_FALSE(WriteBankFile(Path("kept.sbf").c_str(), 0, bank, &cause, files));
    EXPECT_EQ(cause, nth <= writes ? FileError::kGeneric : FileError::kDiskFull);
    EXPECT_EQ(dir.Read("kept.sbf"), old);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
      ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary file was left";
  }
  faults->Clear();
  ASSERT_TRUE(WriteBankFile(Path("kept.sbf").c_str(), 0, bank, nullptr, files));
  EXPECT_EQ(Read(read, "kept.sbf"), kResultOk);
  EXPECT_EQ(read.m_strDescription, "changed");
}

// A bank too big for one write (over a megabyte of programs) goes out in several writes:
// the file is still the header and every record in order, and a failure of any of its
// writes, or a disk that fills up in a later one, keeps the previous file whole.
TEST_F(BankFileTest, ABankBiggerThanOneWriteIsWrittenInPiecesAndEachPieceCanFail) {
  for (int i = 0; i < 512; ++i) {
    const Bytes p = Item(3, static_cast<uint16_t>(i), 2301 + i % 7, static_cast<uint8_t>(i));
    ASSERT_TRUE(bank.PutProgram(i, p.data(), p.size()));
  }
  Fill(bank);
  auto faults = std::make_shared<testing::FaultyFiles>();
  FileSystem files;
  files.InstallFaults(faults);
  ASSERT_TRUE(WriteBankFile(Path("big.sbf").c_str(), 0, bank, nullptr, files));
  const int writes = faults->writes();
  const std::string old = dir.Read("big.sbf");
  std::string expected;
  for (const Bytes& r : Contents(bank)) expected += ToText(r);
  ASSERT_GT(expected.size(), 1024u * 1024u);
  EXPECT_GT(writes, 1);
  EXPECT_EQ(faults->bytes_written(), old.size());
  EXPECT_EQ(old.substr(kBankHeaderSize), expected);
  ASSERT_EQ(Read(read, "big.sbf"), kResultOk);
  EXPECT_EQ(Contents(read), Contents(bank));

  bank.m_strDescription = "changed";
  const uint64_t past_first_write = faults->bytes_written() / static_cast<uint64_t>(writes) + 10;
  for (int nth = 1; nth <= writes + 1; ++nth) {
    SCOPED_TRACE(nth);
    faults->Clear();
    if (nth <= writes) {
      faults->FailWrite(nth);
    } else {
      faults->DiskFullAfter(past_first_write);
    }
    FileError cause = FileError::kNone;
    EXPECT_FALSE(WriteBankFile(Path("big.sbf").c_str(), 0, bank, &cause, files));
    EXPECT_EQ(cause, nth <= writes ? FileError::kGeneric : FileError::kDiskFull);
    EXPECT_EQ(dir.Read("big.sbf"), old);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
      ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary file was left";
  }
}

}  // namespace
}  // namespace sorcom
