// Finding a sample's WAV file: the search list (directory parts split on both separators,
// compared without regard to case), the lookup order, the missing-file message and the
// open-file dialog through the host's handlers.
#include "sample/sample_locate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sample/choose_wave.h"
#include "sample/sample_fixture.h"

namespace sorcom {
namespace {

using testing::SampleFixture;

// Runs AddSearchDirectory and LocateSampleFile against a temporary directory, with the fixture
// playing the user at the open-file dialog. A test sets answer first, then locates a file while
// holding the app lock; a dialog opened on the way reaches Choose, which logs its texts in dialogs
// and replies with answer. Message boxes collect in the base fixture's shown, so both lists
// together tell whether the user was asked.
class LocateTest : public SampleFixture {
 protected:
  LocateTest() { platform.SetOpenFileHandler(&LocateTest::Choose, this); }
  // The handler holds a raw pointer to this fixture, so it is taken out before the fixture goes.
  ~LocateTest() override { platform.SetOpenFileHandler(nullptr, nullptr); }

  struct Dialog {
    std::string title, filter, initial_dir, initial_name;
  };
  std::vector<Dialog> dialogs;
  std::string answer;  // empty: Cancel

 private:
  static int Choose(uint16_t, const char* title, const char* filter, const char* initial_dir,
                    const char* initial_name, char* chosen, size_t capacity, void* user) {
    auto* self = static_cast<LocateTest*>(user);
    self->dialogs.push_back({title, filter, initial_dir, initial_name});
    // The size test keeps room for the terminator that the copy below includes: a capacity of 10
    // takes at most 9 characters.
    if (self->answer.empty() || self->answer.size() >= capacity) return 0;
    std::memcpy(chosen, self->answer.c_str(), self->answer.size() + 1);
    return 1;
  }
};

TEST_F(LocateTest, SearchListKeepsOneEntryPerDirectory) {
  SearchDirectories list;
  AddSearchDirectory("C:\\SND\\piano.wav", list);
  AddSearchDirectory("c:\\snd\\organ.wav", list);
  AddSearchDirectory("c:/Snd/harp.wav", list);
  AddSearchDirectory("bare.wav", list);
  AddSearchDirectory("/home/u/Bank.SBF", list);
  EXPECT_EQ(list.entries(), (std::vector<std::string>{"C:\\SND\\", "/home/u/"}));
}

TEST_F(LocateTest, AsNamedThenInTheListedDirectoriesWithoutRegardToCase) {
  std::filesystem::create_directories(dir.File("bank"));
  dir.Write("bank/Piano.WAV", "x");
  dir.Write("here.wav", "x");
  SearchDirectories list;
  AddSearchDirectory(dir.File("nowhere/x.sbf"), list);
  AddSearchDirectory(dir.File("bank/bank.sbf"), list);
  std::string path;
  TaskGuard guard(app->lock());
  ASSERT_TRUE(LocateSampleFile(*app, path, list, dir.File("HERE.wav")));
  // The path comes back as it was asked for, although the file on disk is here.wav.
  EXPECT_EQ(path, dir.File("HERE.wav"));
  ASSERT_TRUE(LocateSampleFile(*app, path, list, "C:\\OLD\\piano.wav"));
  EXPECT_EQ(path, dir.File("bank/") + "piano.wav");
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(dialogs.empty());
}

TEST_F(LocateTest, MissingFileAsksAndTheChosenDirectoryJoinsTheList) {
  std::filesystem::create_directories(dir.File("new"));
  dir.Write("new/sub.wav", "x");
  dir.Write("new/later.wav", "x");
  SearchDirectories list;
  AddSearchDirectory(dir.File("bank.sbf"), list);
  answer = dir.File("new/sub.wav");
  std::string path;
  TaskGuard guard(app->lock());
  ASSERT_TRUE(LocateSampleFile(*app, path, list, "C:\\OLD\\gone.wav"));
  EXPECT_EQ(path, answer);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "The file gone.wav cannot be found. Please select a substitute .WAV file in the next "
            "dialog.");
  EXPECT_EQ(shown[0].style & 0x0F, static_cast<unsigned>(kMbOkCancel));
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "Load WAV File");
  EXPECT_EQ(dialogs[0].filter, "WAV Files (*.WAV)|*.WAV|All Files (*.*)|*.*|");
  EXPECT_EQ(dialogs[0].initial_name, "gone.wav");
  // The dialog starts in the directory taken from bank.sbf, the one entry listed so far.
  EXPECT_EQ(dialogs[0].initial_dir, dir.path() + "/");
  // The substitute's directory is searched for the next missing file, without asking.
  ASSERT_TRUE(LocateSampleFile(*app, path, list, "D:\\X\\later.wav"));
  EXPECT_EQ(path, dir.File("new/") + "later.wav");
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(LocateTest, CancelOrAChosenPathThatDoesNotExistGivesNoFile) {
  SearchDirectories list;
  // A non-empty start value shows that a failed lookup clears the path.
  std::string path = "stale";
  TaskGuard guard(app->lock());
  answer.clear();
  EXPECT_FALSE(LocateSampleFile(*app, path, list, "gone.wav"));
  EXPECT_TRUE(path.empty());
  answer = dir.File("does-not-exist.wav");
  EXPECT_FALSE(LocateSampleFile(*app, path, list, "gone.wav"));
  // A directory joins the list when the chosen file exists, so this bad choice leaves it empty.
  EXPECT_EQ(list.entries().size(), 0u);
  // Cancel in the message: no dialog at all.
  while_shown = nullptr;
  platform.SetMessageBoxHandler([](uint16_t, const char*, const char*, unsigned, unsigned,
                                   void*) { return static_cast<int>(kIdCancel); },
                                nullptr);
  // The calls above may have logged dialogs already, so the count is compared with this one, not
  // with zero.
  const size_t dialogs_before = dialogs.size();
  EXPECT_FALSE(LocateSampleFile(*app, path, list, "gone.wav"));
  EXPECT_EQ(dialogs.size(), dialogs_before);
}

}  // namespace
}  // namespace sorcom
