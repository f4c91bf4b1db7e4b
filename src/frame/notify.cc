// See notify.h.
#include "frame/notify.h"

#include <cstdlib>
#include <limits>

#include "frame/app.h"
#include "resources/strings.h"

namespace sorcom {

// Until this has run the three message fields hold 0, so it must come before the first
// notification: the senders use whatever number they find there.
void RegisterNotificationMessages(CSorcomApp& app) {
  Platform& platform = app.platform();
  app.m_uStatusMsg = platform.RegisterWindowMessage(kStatusMessageName);
  app.m_uProgressMsg = platform.RegisterWindowMessage(kProgressMessageName);
  app.m_uUpdateRamMsg = platform.RegisterWindowMessage(kUpdateRamMessageName);
}

void NotifyStatus(CSorcomApp& app, unsigned id, const char* argument) {
  if (app.m_hOwnerWnd == 0) return;
  std::string text = LoadString(id);
  if (argument != nullptr) text = FormatText(text, argument);
  // The halt flag can be set without the library lock while the string is being loaded, so this
  // late test still catches it.
  if (app.m_bHalt) return;
  // The handler receives a pointer into the local text, valid only until this synchronous send
  // returns; a handler that keeps the text must copy it.
  app.platform().SendMessage(app.m_hOwnerWnd, app.m_uStatusMsg, 0,
                             reinterpret_cast<intptr_t>(text.c_str()));
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  // Half the divisor is added before the truncating division: 1 * 100 / 8 gives (100 + 4) / 8 =
  // 13, and -1 * 100 / 8 gives -13 once the sign is put back.
  const int64_t half = std::llabs(c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
  const int64_t result = negative ? -magnitude : magnitude;
  if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min())
    return -1;
  return static_cast<int32_t>(result);
}

void NotifyProgress(CSorcomApp& app, int32_t done, int32_t total) {
  if (app.m_hOwnerWnd == 0) return;
  const int16_t percent = static_cast<int16_t>(MulDiv(done, 100, total));
  if (percent != app.values.last_progress && !app.m_bHalt) {
    app.platform().SendMessage(app.m_hOwnerWnd, app.m_uProgressMsg, static_cast<uint16_t>(percent),
                               0);
  }
  app.values.last_progress = percent;
}

void NotifyUpdateRam(CSorcomApp& app) {
  if (app.m_hOwnerWnd == 0 || app.m_bHalt) return;
  app.platform().SendMessage(app.m_hOwnerWnd, app.m_uUpdateRamMsg, 0, 0);
}

// The cut applies to each piece, not to the total: n = 2 with 100 percent appends " (10%)".
void AppendPercent(std::string& buffer, int percent, size_t n) {
  buffer += LoadString(kTextPercentOpen).substr(0, n);
  buffer += std::to_string(percent).substr(0, n);
  buffer += LoadString(kTextPercentClose).substr(0, n);
}

}  // namespace sorcom
