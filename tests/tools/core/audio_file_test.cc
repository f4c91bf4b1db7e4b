// Audio files kept in the store: an upload's WAV moved there under its readable name in a
// folder named after its bytes, the same bytes found again, other formats converted under
// the source's name, and files that are no audio refused.
#include "audio_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "failure.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"

namespace sorcom_tool::core {
namespace {

namespace fs = std::filesystem;
using sorcom::wavtest::Bytes;

TEST(CoreAudioStore, UploadsAreKeptUnderTheirNamesInAFolderOfTheirBytes) {
  sorcom::testing::TempDir dir;
  const std::string state = dir.File("state");
  fs::create_directories(state);
  const Bytes pcm16 =
      sorcom::wavtest::PcmWavBytes({1, 1, 22050, 16}, sorcom::wavtest::PatternBytes(400));
  const Bytes pcm24 =
      sorcom::wavtest::PcmWavBytes({1, 1, 22050, 24}, sorcom::wavtest::PatternBytes(600));
  const struct {
    const char* what;
    const char* name;
    const Bytes* bytes;
    const char* stored;  // the store file's name
    bool source_stays;   // the upload is left for its owner to remove
  } cases[] = {
      {"a WAV the library takes is moved", "Fl\xc3\xbbte.wav", &pcm16, "Fl\xc3\xbbte.wav", false},
      {"the same bytes again are found", "Fl\xc3\xbbte.wav", &pcm16, "Fl\xc3\xbbte.wav", true},
      {"a 24-bit WAV is converted under its own name", "deep tone.wav", &pcm24, "deep tone.wav",
       true},
  };
  std::string first_folder;
  int n = 0;
  for (const auto& c : cases) {
    // An upload is stored under its own name in a directory of its own.
    const std::string place = dir.File("upload-" + std::to_string(n++));
    fs::create_directories(place);
    const std::string upload = place + "/" + c.name;
    sorcom::wavtest::WriteBytes(upload, *c.bytes);
    const std::string kept = StoredAudioFile(upload, state);
    EXPECT_EQ(kept.rfind(state + "/audio/", 0), 0u) << c.what << ": " << kept;
    EXPECT_EQ(fs::path(kept).filename(), c.stored) << c.what;
    EXPECT_EQ(fs::path(kept).parent_path().filename().string().size(), 16u) << c.what;
    EXPECT_TRUE(fs::exists(kept)) << c.what;
    EXPECT_EQ(fs::exists(upload), c.source_stays) << c.what;
    if (first_folder.empty()) first_folder = fs::path(kept).parent_path();
    if (c.bytes == &pcm16) {
      EXPECT_EQ(fs::path(kept).parent_path(), first_folder) << c.what;
      EXPECT_EQ(sorcom::wavtest::ReadBytes(kept), pcm16) << c.what;
    }
  }
  const std::string junk = dir.File("notes.wav");
  sorcom::wavtest::WriteBytes(junk, Bytes(100, 'x'));
  try {
    StoredAudioFile(junk, state);
    ADD_FAILURE() << "a file that is no audio was kept";
  } catch (const Failure& f) {
    EXPECT_NE(std::string(f.what()).find("not an audio file"), std::string::npos) << f.what();
  }
  // The user's own WAV is given to the library where it is.
  const std::string own = dir.File("own.wav");
  sorcom::wavtest::WriteBytes(own, pcm16);
  EXPECT_EQ(UsableAudioFile(own, state), own);
  EXPECT_TRUE(fs::exists(own));
}

}  // namespace
}  // namespace sorcom_tool::core
