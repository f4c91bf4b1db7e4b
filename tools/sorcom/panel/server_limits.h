// The bounds of the panel's server: what one request may send and how long it may take,
// how many connections it holds at once and how many of them may be strangers'.
#pragma once

#include <chrono>
#include <cstddef>

namespace sorcom_panel {

// The largest upload the panel accepts (an audio file or a bank file), counted as the body
// arrives, whether its length is announced or it comes in chunks.
inline constexpr size_t kMaxUpload = 64u << 20;
// The largest JSON body of an API request and the largest request head.
inline constexpr size_t kMaxRequest = 64u << 10;
inline constexpr size_t kMaxHead = 16u << 10;

// A request head must be complete this long after it began (a connection that sends a
// line now and then is cut).
inline constexpr auto kHeadTimeout = std::chrono::seconds(10);
// A body may pause this long between two pieces, and take this long in all.
inline constexpr auto kBodyPause = std::chrono::seconds(15);
inline constexpr auto kBodyWhole = std::chrono::seconds(300);
// How long a connection of the page's (one that carried the token) may wait idle for its
// next request; a stranger's waits kHeadTimeout.
inline constexpr auto kKeepAlive = std::chrono::seconds(60);
// The live connection's first message (the token) must come this soon.
inline constexpr auto kLiveHello = std::chrono::seconds(10);

// Connections held at once, of which at most kMaxStrangers have not yet shown the token
// (a new one beyond that closes the stranger's connection that has waited longest), and
// at most kMaxPages live pages.
inline constexpr size_t kMaxConnections = 512;
inline constexpr size_t kMaxStrangers = 64;
inline constexpr size_t kMaxPages = 128;
// Events waiting to go to one page; a page that falls further behind is cut (it connects
// again and catches up from the kept events).
inline constexpr size_t kMaxQueuedEvents = 1024;

}  // namespace sorcom_panel
