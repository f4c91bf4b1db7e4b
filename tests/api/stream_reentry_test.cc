// Calls that reach the library while a sample-download stream to a synth is open (here
// from the message pump of SORCOMSENDWAVTOSAMPLESLOT, on the download's own thread): each
// export that would exchange with that synth answers its failure result at once, and the
// synth bank, the synth and "Last Bank Loaded" stay as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bank/item_record.h"
#include "sorcom/emulator.h"
#include "sorcom/host.h"
#include "sorcom/sorcom.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"

namespace sorcom {
namespace {

constexpr int kNoResult = -1;  // the export has none

struct Reentry {
  std::function<int()> call;
  int calls = 0;
  int result = -2;
};

void PumpOnce(void* user) {
  auto* r = static_cast<Reentry*>(user);
  if (r->calls++ == 0) r->result = r->call();  // the first pump is inside the stream
}

std::string CurrentBankName() {
  char name[300] = {};
  SORCOMGETCURRENTBANKNAME(0, name, sizeof name);
  return name;
}

TEST(StreamReentry, ExportsThatWouldExchangeWithTheSynthFailAtOnceAndChangeNothing) {
  ASSERT_GE(SORCOMGETSORVELLOSYNTHCOUNT(), 1u);
  testing::TempDir dir;
  const wavtest::Bytes data = wavtest::PatternBytes(2 * 4096, 11);
  const std::string wav = dir.File("tone.wav");
  wavtest::WriteBytes(wav, wavtest::PcmWavBytes(wavtest::WaveFormat(1, 1, 22050, 16), data));

  // What there is to lose: a program in the synth and its synth bank, a bank file to open.
  const std::vector<uint8_t> program = MakeItemRecord(3, 7, "keep", std::vector<uint8_t>(24, 0));
  ASSERT_EQ(SORCOMINSERTPROGRAMINSYNTHBANK(0, program.data(), 7), SORCOM_OK);
  const std::string bank_file = dir.File("other.sbf");
  ASSERT_EQ(SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE(0, bank_file.c_str(), 0), SORCOM_OK);
  ASSERT_EQ(SORCOMINSERTPROGRAMINSCRATCHBANK(0, program.data(), 7), SORCOM_OK);
  const std::vector<uint8_t> other = MakeItemRecord(3, 9, "other", std::vector<uint8_t>(24, 1));
  const int16_t other_size = static_cast<int16_t>(other.size());
  const std::string bank_name = CurrentBankName();
  const int16_t program_size = SORCOMGETSIZEOFPROGRAMINSYNTHBANK(0, 7);
  ASSERT_EQ(program_size, static_cast<int16_t>(program.size()));

  struct Case {
    const char* what;
    std::function<int()> call;
    int expected;
  };
  const std::vector<Case> cases = {
      {"reset",
       [] {
         SORCOMRESETSYNTH(0);
         return kNoResult;
       },
       kNoResult},
      {"open a bank file into it",
       [&] { return SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK(0, bank_file.c_str()); },
       SORCOM_ERR_NOT_ACCEPTED},
      {"copy the scratch bank into it", [] { return SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK(0, 0); },
       SORCOM_ERR_NOT_ACCEPTED},
      {"transfer a program into it",
       [&] {
         return SORCOMTRANSFERPROGRAMFROMSCRATCHBANKTOSYNTH(0, 0, 9, other.data(), other_size);
       },
       SORCOM_ERR_NOT_ACCEPTED},
      {"send a WAV file", [&] { return SORCOMSENDWAVTOSAMPLESLOT(0, wav.c_str(), 60, 0, 401, -1); },
       SORCOM_ERR_DOWNLOAD_FAILED},
      {"load a sample file",
       [&] { return SORCOMLOADSAMPLEFILE(0, wav.c_str(), 60, 0, 0, 9, nullptr, nullptr); },
       SORCOM_ERR_DOWNLOAD_FAILED},
      {"set a program", [&] { return SORCOMSETPROGRAMINSYNTH(0, other.data(), 9, other_size); },
       SORCOM_ERR_NOT_ACCEPTED},
      {"insert a program", [&] { return SORCOMINSERTPROGRAMINSYNTHBANK(0, other.data(), 9); },
       SORCOM_ERR_NOT_ACCEPTED},
      {"delete a program", [] { return SORCOMDELETEPROGRAMINSYNTHBANK(0, 7); },
       SORCOM_ERR_NOT_ACCEPTED},
      {"sync", [] { return SORCOMSYNCSYNTHBANKDATA(0); }, 0},
      {"refresh",
       [] {
         SORCOMGETALLDATABASEINFO(0);
         return kNoResult;
       },
       kNoResult},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reentry reentry{c.call};
    SorcomSetMessagePump(PumpOnce, &reentry);
    EXPECT_EQ(SORCOMSENDWAVTOSAMPLESLOT(0, wav.c_str(), 60, 0, 400, -1), SORCOM_OK);
    SorcomSetMessagePump(nullptr, nullptr);
    ASSERT_GE(reentry.calls, 1);
    EXPECT_EQ(reentry.result, c.expected);

    // The stream arrived whole, and nothing else reached the synth inside it.
    std::vector<uint8_t> sample(data.size() + 1);
    EXPECT_EQ(SorcomEmuGetSampleData(0, 400, sample.data(), sample.size()),
              static_cast<int64_t>(data.size()));
    sample.resize(data.size());
    EXPECT_EQ(sample, data);
    EXPECT_EQ(SorcomEmuGetSampleData(0, 401, nullptr, 0), -1);
    EXPECT_EQ(SorcomEmuGetViolationCount(0), 0);
    SorcomEmuClearViolations(0);
    // Neither the synth bank nor the synth's settings changed.
    EXPECT_EQ(SORCOMGETSIZEOFPROGRAMINSYNTHBANK(0, 7), program_size);
    EXPECT_EQ(SORCOMGETSIZEOFPROGRAMINSYNTHBANK(0, 9), 0);
    EXPECT_EQ(SORCOMGETSIZEOFSAMPLEHDRINSYNTHBANK(0, 401), 0);
    EXPECT_EQ(CurrentBankName(), bank_name);
  }
}

}  // namespace
}  // namespace sorcom
