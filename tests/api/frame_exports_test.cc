// The frame's exports through the C interface, on the library instance behind them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "sorcom/sorcom.h"

namespace {

// The owner call answers with the slot the owner took, in the range 0 to 31.
TEST(FrameExports, OwnerAndWindowAreStoredAndReported) {
  const int16_t slot = SORCOMSETOWNER(4242, 77);
  EXPECT_GE(slot, 0);
  EXPECT_LT(slot, 32);
  EXPECT_EQ(SORCOMGETOWNER(), 4242);
  EXPECT_EQ(SORCOMGETOWNERWINDOW(), 77);
  // The same owner again gets its old slot back and only its window changes, from 77 to 78.
  EXPECT_EQ(SORCOMSETOWNER(4242, 78), slot);
  // The library instance outlives this test, so the window is put back to zero.
  SORCOMSETOWNER(4242, 0);
}

TEST(FrameExports, ReferenceCountFollowsClientAttachments) {
  // The count is taken as found and checked relatively, since the instance may already have
  // several clients.
  const int16_t base = SORCOMGETREFERENCECOUNT();
  EXPECT_GE(base, 1);
  EXPECT_EQ(SorcomAttachClient(), base + 1);
  EXPECT_EQ(SORCOMGETREFERENCECOUNT(), base + 1);
  EXPECT_EQ(SorcomDetachClient(), base);
  EXPECT_EQ(SORCOMGETREFERENCECOUNT(), base);
}

TEST(FrameExports, RegisteredMessagesAreStableAndCaseBlind) {
  const uint16_t status = SorcomRegisterWindowMessage("Sorcom Status Message");
  // Registered messages lie from 0xC000 upwards, as with the Windows call of that name, so the 0
  // for a null name cannot be mistaken for one.
  EXPECT_GE(status, 0xC000);
  EXPECT_EQ(SorcomRegisterWindowMessage("SORCOM STATUS MESSAGE"), status);
  EXPECT_NE(SorcomRegisterWindowMessage("Sorcom Progress Message"), status);
  EXPECT_EQ(SorcomRegisterWindowMessage(nullptr), 0);
}

// The user pointer must be an int that outlives the window; the test below destroys both windows
// before its counter goes out of scope.
intptr_t CountingProc(uint16_t, uint16_t, uint16_t, intptr_t, void* user) {
  ++*static_cast<int*>(user);
  return 0;
}

TEST(FrameExports, WindowsAreNonzeroAndDistinct) {
  int calls = 0;
  const uint16_t a = SorcomCreateWindow(&CountingProc, &calls);
  const uint16_t b = SorcomCreateWindow(&CountingProc, &calls);
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(SorcomCreateWindow(nullptr, nullptr), 0);
  SorcomDestroyWindow(a);
  SorcomDestroyWindow(b);
}

// The shared object itself: it loads, runs its load work, answers, and unloads cleanly.
TEST(SharedLibrary, LoadsAnswersAndUnloads) {
  void* handle = dlopen(SORCOM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  using GetCount = int16_t (*)();
  using SetOwner = int16_t (*)(int16_t, uint16_t);
  auto get_count = reinterpret_cast<GetCount>(dlsym(handle, "SORCOMGETREFERENCECOUNT"));
  auto set_owner = reinterpret_cast<SetOwner>(dlsym(handle, "SORCOMSETOWNER"));
  ASSERT_NE(get_count, nullptr);
  ASSERT_NE(set_owner, nullptr);
  EXPECT_EQ(get_count(), 1);  // the loading process is the one client of that copy
  // This copy has its own owner table, still empty, so the first owner gets slot 0.
  EXPECT_EQ(set_owner(5, 0), 0);
  EXPECT_EQ(dlsym(handle, "_ZN6sorcom10CSorcomAppC1ERNS_8PlatformE"), nullptr);  // internals hidden
  EXPECT_EQ(dlclose(handle), 0);
}

}  // namespace
