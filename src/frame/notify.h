// Notifications to the owner window: a status text, a progress percentage, and the
// signal that the synth's memory changed. They go out as the registered messages
// "Sorcom Status Message", "Sorcom Progress Message" and "Sorcom Update RAM Message",
// sent synchronously; without an owner window nothing is sent (or even formatted), and
// while the halt request is set nothing is sent.
#pragma once

#include <cstdint>
#include <string>

namespace sorcom {

class CSorcomApp;

inline constexpr const char* kStatusMessageName = "Sorcom Status Message";
inline constexpr const char* kProgressMessageName = "Sorcom Progress Message";
inline constexpr const char* kUpdateRamMessageName = "Sorcom Update RAM Message";

void RegisterNotificationMessages(CSorcomApp& app);

// Text `id` of the string table, with every %1 replaced by `argument` when it is not null.
void NotifyStatus(CSorcomApp& app, unsigned id, const char* argument);
// done * 100 / total, rounded to nearest (-1 for a total of 0); sent when it differs from
// the last percentage handled, which it then becomes (also while halted).
void NotifyProgress(CSorcomApp& app, int32_t done, int32_t total);
void NotifyUpdateRam(CSorcomApp& app);

// Appends " (", the percentage in decimal and "%) " to `buffer`, each piece cut to at
// most n characters.
void AppendPercent(std::string& buffer, int percent, size_t n);

// The platform's multiply-divide: a * b / c with a 64-bit intermediate, rounded to the
// nearest integer (halves away from zero); -1 when c is 0 or the result overflows 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

}  // namespace sorcom
