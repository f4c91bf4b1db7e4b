// See frame_fixture.h.
#include "support/frame_fixture.h"

#include "frame/notify.h"

namespace sorcom::testing {

RecordingWindow::RecordingWindow(PosixPlatform& platform) : platform_(platform) {
  // The window keeps this object's address for Proc, so the object must stay where it is until its
  // destructor destroys the window.
  handle_ = platform_.Windows().Create(&RecordingWindow::Proc, this);
  status_message = platform_.RegisterWindowMessage(kStatusMessageName);
}

RecordingWindow::~RecordingWindow() { platform_.Windows().Destroy(handle_); }

intptr_t RecordingWindow::Proc(uint16_t, uint16_t message, uint16_t wparam, intptr_t lparam,
                               void* user) {
  auto* self = static_cast<RecordingWindow*>(user);
  SentMessage sent{message, wparam, {}};
  if (message == self->status_message && lparam != 0)
    sent.text = reinterpret_cast<const char*>(lparam);
  // The text was copied into a string above, so the record stays valid whatever the sender does
  // with its buffer afterwards.
  self->messages.push_back(sent);
  return 0;
}

// The app refers to the platform, which uses the directory; members are built in that order and
// destroyed in reverse.
FrameFixture::FrameFixture()
    : platform(PosixPlatform::Options{dir.path(), dir.path()}),
      app(std::make_unique<CSorcomApp>(platform)) {
  app->InitInstance();
}

}  // namespace sorcom::testing
