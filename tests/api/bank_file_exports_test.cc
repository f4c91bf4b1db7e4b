// The bank-file exports through the C interface, on the library instance behind it:
// opening into the scratch bank (taken only when the read is good enough), saving either
// bank with the change state and sorcom.ini keys that follow, the error box of a failed
// save, a read-only target refused and one in a closed directory written in place, and
// the database exports that do nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/export_guard.h"
#include "bank/bank.h"
#include "bank/item_record.h"
#include "bankfile/bank_file.h"
#include "base/library_values.h"
#include "platform/task_lock.h"
#include "sorcom/sorcom.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"
#include "synth/synth.h"

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

struct Shown {
  std::string text, caption;
  unsigned style, help_id;
};

int RecordBox(uint16_t, const char* text, const char* caption, unsigned style, unsigned help_id,
              void* user) {
  static_cast<std::vector<Shown>*>(user)->push_back({text, caption, style, help_id});
  return SORCOM_IDOK;
}

Bytes Program(uint16_t number, uint8_t seed) {
  Bytes data(30, seed);
  return MakeItemRecord(3, number, "prog", data);
}

class BankFileExportsTest : public ::testing::Test {
 protected:
  void SetUp() override { SorcomSetMessageBoxHandler(&RecordBox, &shown); }
  void TearDown() override { SorcomSetMessageBoxHandler(nullptr, nullptr); }

  // Runs `body` on the scratch bank under the library lock.
  template <typename Body>
  auto WithScratch(Body body) {
    TaskGuard guard(app.lock());
    return body(*app.ScratchBank(0));
  }
  // A bank file with one program in slot `slot`.
  std::string MakeFile(const std::string& name, uint16_t slot) {
    LibraryValues values;
    CBank b(&values);
    const Bytes p = Program(slot, 7);
    b.PutProgram(slot, p.data(), p.size());
    const std::string path = dir.File(name);
    EXPECT_TRUE(WriteBankFile(path.c_str(), 0, b, nullptr));
    return path;
  }

  CSorcomApp& app = LibraryInstance();
  testing::TempDir dir;
  std::vector<Shown> shown;
};

TEST_F(BankFileExportsTest, OpenIntoScratchBankTakesOnlyAReadThatGotRecords) {
  const std::string good = MakeFile("good.sbf", 4);
  std::string damaged_bytes = dir.Read("good.sbf");
  damaged_bytes.resize(damaged_bytes.size() - 1);
  dir.Write("damaged.sbf", damaged_bytes);
  dir.Write("foreign.sbf", std::string(300, 'x'));

  ASSERT_EQ(SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(0, good.c_str()), SORCOM_OK);
  WithScratch([&](CBank& b) {
    EXPECT_EQ(b.NumPrograms(), 1);
    EXPECT_EQ(b.m_strFilePath, good);
    b.DeleteProgram(4);
    b.m_nChanges = 3;  // edits in progress
    return 0;
  });
  // A missing file and a foreign one leave the bank and its edits alone.
  for (const std::string& name : {dir.File("missing.sbf"), dir.File("foreign.sbf")}) {
    const int16_t expected =
        name.ends_with("missing.sbf") ? SORCOM_ERR_BANK_MISSING : SORCOM_ERR_NOT_BANK_FILE;
    EXPECT_EQ(SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(0, name.c_str()), expected);
    WithScratch([&](CBank& b) {
      EXPECT_EQ(b.m_nChanges, 3);
      EXPECT_EQ(b.m_strFilePath, good);
      EXPECT_EQ(b.NumPrograms(), 0);
      return 0;
    });
  }
  EXPECT_EQ(SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(0, nullptr), SORCOM_ERR_BANK_MISSING);
  // A damaged file is taken with what it had before the damage, and counts as unedited.
  EXPECT_EQ(SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(0, dir.File("damaged.sbf").c_str()),
            SORCOM_ERR_BANK_RECORD);
  WithScratch([&](CBank& b) {
    EXPECT_EQ(b.m_nChanges, 0);
    EXPECT_EQ(b.m_strFilePath, dir.File("damaged.sbf"));
    EXPECT_EQ(b.NumPrograms(), 0);
    return 0;
  });
  EXPECT_EQ(SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(1, good.c_str()),
            SORCOM_ERR_BAD_SCRATCH_BANK);
  EXPECT_EQ(SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(-1, good.c_str()),
            SORCOM_ERR_BAD_SCRATCH_BANK);
  EXPECT_TRUE(shown.empty());
}

TEST_F(BankFileExportsTest, SaveScratchBankClearsItsChangesOnlyOnSuccess) {
  WithScratch([&](CBank& b) {
    b.Clear();
    const Bytes p = Program(9, 1);
    b.PutProgram(9, p.data(), p.size());
    b.m_nChanges = 2;
    return 0;
  });
  const std::string path = dir.File("scratch.sbf");
  ASSERT_EQ(SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(0, path.c_str(), 1), SORCOM_OK);
  WithScratch([&](CBank& b) {
    EXPECT_EQ(b.m_nChanges, 0);
    EXPECT_EQ(b.m_strFilePath, path);
    b.m_nChanges = 5;
    return 0;
  });
  const std::string file = dir.Read("scratch.sbf");
  ASSERT_EQ(file.size(), 264u + 52u);
  EXPECT_EQ(file.substr(264), std::string(reinterpret_cast<const char*>(Program(9, 1).data()), 52));

  // A failed save: 112, the error box with a stop icon, the old file and the edits kept.
  const std::string missing_dir = dir.File("nowhere/x.sbf");
  EXPECT_EQ(SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(0, missing_dir.c_str(), 0),
            SORCOM_ERR_BANK_WRITE);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, missing_dir +
                               "\nCannot find this file.\nPlease verify that the correct path and "
                               "file name are given.");
  EXPECT_EQ(shown[0].style, unsigned{SORCOM_MB_OK | SORCOM_MB_ICONSTOP});
  std::filesystem::create_directory(dir.File("adir"));
  EXPECT_EQ(SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(0, dir.File("adir").c_str(), 0),
            SORCOM_ERR_BANK_WRITE);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text, "Unable to write to " + dir.File("adir") +
                               ", it is read-only or opened by someone else.");
  EXPECT_EQ(SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(0, nullptr, 0), SORCOM_ERR_BANK_WRITE);
  WithScratch([&](CBank& b) {
    EXPECT_EQ(b.m_nChanges, 5);
    EXPECT_EQ(b.m_strFilePath, path);
    return 0;
  });
  EXPECT_EQ(dir.Read("scratch.sbf"), file);
  EXPECT_EQ(SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(3, path.c_str(), 0),
            SORCOM_ERR_BAD_SCRATCH_BANK);
}

TEST_F(BankFileExportsTest, InsertedItemsSurviveASaveAndAnOpen) {
  // A program numbered 9 inserted into slot 5, and a sample header above the limit at
  // load: both come back where they were inserted.
  const Bytes program = Program(9, 3);
  const Bytes header = MakeItemRecord(2, 600, "high", Bytes(24, 4));
  WithScratch([](CBank& b) { b.Clear(); });
  ASSERT_EQ(SORCOMINSERTPROGRAMINSCRATCHBANK(0, program.data(), 5), SORCOM_OK);
  ASSERT_EQ(SORCOMINSERTSAMPLEHDRINSCRATCHBANK(0, header.data(), 600), SORCOM_OK);
  const std::string path = dir.File("inserted.sbf");
  ASSERT_EQ(SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(0, path.c_str(), 0), SORCOM_OK);
  WithScratch([](CBank& b) { b.Clear(); });
  ASSERT_EQ(SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(0, path.c_str()), SORCOM_OK);
  WithScratch([&](CBank& b) {
    EXPECT_EQ(b.NumPrograms(), 1);
    ASSERT_TRUE(b.programs().IsOccupied(5));
    EXPECT_EQ(*b.programs().ViewOf(5).number(), 5);
    ASSERT_TRUE(b.sample_headers().IsOccupied(600));
    EXPECT_EQ(
        Bytes(b.sample_headers().BlockOf(600), b.sample_headers().BlockOf(600) + header.size()),
        header);
    b.Clear();
  });
}

TEST_F(BankFileExportsTest, ASaveRespectsItsTarget) {
  WithScratch([&](CBank& b) {
    b.Clear();
    const Bytes p = Program(2, 3);
    b.PutProgram(2, p.data(), p.size());
    return 0;
  });
  auto faults = std::make_shared<testing::FaultyFiles>();
  struct Case {
    const char* what;
    mode_t mode;
    bool closed_directory;  // the directory takes no new file
    int16_t result;
    const char* message;  // null: none shown
  } cases[] = {
      {"a read-only file", 0444, false, SORCOM_ERR_BANK_WRITE,
       ", it is read-only or opened by someone else."},
      {"a writable file in a closed directory", 0644, true, SORCOM_OK, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shown.clear();
    const std::string path = dir.File("target.sbf");
    std::filesystem::remove(path);
    dir.Write("target.sbf", "old bytes");
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    faults->Clear();
    if (c.closed_directory) faults->RefuseNewFiles();
    app.platform().Files().InstallFaults(faults);
    EXPECT_EQ(SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(0, path.c_str(), 0), c.result);
    app.platform().Files().InstallFaults(nullptr);
    if (c.message != nullptr) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, "Unable to write to " + path + c.message);
      EXPECT_EQ(dir.Read("target.sbf"), "old bytes");
    } else {
      EXPECT_TRUE(shown.empty());
      EXPECT_EQ(dir.Read("target.sbf").size(), 264u + 52u);
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

TEST_F(BankFileExportsTest, SaveSynthBankRecordsTheFileAndLeavesTheDirtyKey) {
  ASSERT_GE(SORCOMGETSORVELLOSYNTHCOUNT(), 1);
  std::string ini_path, synth_name;
  {
    TaskGuard guard(app.lock());
    CSynth* s = app.Synth(0);
    ASSERT_NE(s, nullptr);
    synth_name = s->name();
    ini_path = app.m_szIniPath;
    const Bytes p = Program(2, 3);
    s->m_bank.PutProgram(2, p.data(), p.size());
    s->m_nSynthChanges = 4;
    app.settings().WriteSorcomDirty(synth_name, "1");
  }
  const std::string path = dir.File("synth.sbf");
  ASSERT_EQ(SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE(0, path.c_str(), 0), SORCOM_OK);
  Platform& platform = app.platform();
  auto last_bank = [&] {
    return platform.GetPrivateProfileString(synth_name, "Last Bank Loaded", "", ini_path);
  };
  {
    TaskGuard guard(app.lock());
    CSynth* s = app.Synth(0);
    EXPECT_EQ(s->m_nSynthChanges, 0);
    EXPECT_EQ(s->m_bank.m_strFilePath, path);
    EXPECT_EQ(last_bank(), path);
    EXPECT_EQ(platform.GetPrivateProfileString("Sorcom", synth_name + " Dirty", "", ini_path), "1");
    LibraryValues values;
    CBank back(&values);
    EXPECT_EQ(ReadBankFile(path.c_str(), back), kResultOk);
    EXPECT_EQ(back.NumPrograms(), s->m_bank.NumPrograms());
    s->m_nSynthChanges = 4;
  }
  // A failed save changes neither the synth's state nor the key.
  EXPECT_EQ(SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE(0, dir.File("no/x.sbf").c_str(), 0),
            SORCOM_ERR_BANK_WRITE);
  TaskGuard guard(app.lock());
  EXPECT_EQ(app.Synth(0)->m_nSynthChanges, 4);
  EXPECT_EQ(last_bank(), path);
  app.Synth(0)->m_nSynthChanges = 0;
}

TEST_F(BankFileExportsTest, BadSynthIndexAndTheDatabaseExports) {
  ASSERT_GE(SORCOMGETSORVELLOSYNTHCOUNT(), 1);
  const int16_t synths = static_cast<int16_t>(SORCOMGETSORVELLOSYNTHCOUNT());
  EXPECT_EQ(SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE(synths, dir.File("x.sbf").c_str(), 0),
            SORCOM_ERR_BAD_SYNTH);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.sbf")));
  int database = 0;
  struct Case {
    int16_t (*fn)(int16_t, void*);
    int16_t valid, invalid;
  } cases[] = {
      {SORCOMOPENKZDATABASEINTOSCRATCHBANK, 0, 1},
      {SORCOMSAVESCRATCHBANKTOKZDATABASE, 0, 1},
      {SORCOMOPENKZDATABASEINTOSYNTHBANK, 0, synths},
      {SORCOMSAVESYNTHBANKTOKZDATABASE, 0, synths},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fn(c.valid, &database), 1);
    EXPECT_EQ(c.fn(c.valid, nullptr), 1);
    EXPECT_EQ(c.fn(c.invalid, &database), 0);
    EXPECT_EQ(c.fn(-1, &database), 0);
  }
  EXPECT_EQ(database, 0);
}

}  // namespace
}  // namespace sorcom
