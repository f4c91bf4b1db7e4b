// A library instance of its own for a test: a PosixPlatform whose Windows directory and
// module directory are a fresh temporary directory, and a CSorcomApp on it after its
// load work. A recording owner window collects the notifications it is sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/app.h"
#include "platform/posix_platform.h"
#include "support/temp_dir.h"

namespace sorcom::testing {

struct SentMessage {
  uint16_t message;
  uint16_t wparam;
  std::string text;  // the status text, for status messages
};

class RecordingWindow {
 public:
  explicit RecordingWindow(PosixPlatform& platform);
  ~RecordingWindow();
  uint16_t handle() const { return handle_; }
  std::vector<SentMessage> messages;
  uint16_t status_message = 0;

 private:
  static intptr_t Proc(uint16_t window, uint16_t message, uint16_t wparam, intptr_t lparam,
                       void* user);
  PosixPlatform& platform_;
  uint16_t handle_ = 0;
};

struct FrameFixture {
  FrameFixture();
  TempDir dir;
  PosixPlatform platform;
  std::unique_ptr<CSorcomApp> app;
};

}  // namespace sorcom::testing
