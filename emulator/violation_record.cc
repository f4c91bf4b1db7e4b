// See violation_record.h. At most kKeptPerSynth texts are held per synth; later ones only
// count, on that synth's last entry. At most kKept entries are held in all (a process that
// makes synth after synth and never looks, such as a fuzzer, stays bounded); beyond that
// violations are only counted.
#include "emulator/violation_record.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace sorcom_emu {

namespace {

constexpr size_t kKeptPerSynth = 16;
constexpr size_t kKept = 1024;

struct Entry {
  uint64_t synth;
  std::string text;
  size_t more = 0;  // violations after this one that were only counted
};

struct Record {
  std::mutex mu;
  std::vector<Entry> entries;
  size_t overflow = 0;  // violations not kept because the record was full
};

// Made at the first synth's construction at the latest, so it is destroyed after every
// static object that owns a synth (a synth may record a violation in its destructor).
Record& TheRecord() {
  static Record record;
  return record;
}

}  // namespace

uint64_t NewSynthSerial() {
  TheRecord();
  static std::atomic<uint64_t> next{0};
  return next.fetch_add(1);
}

void RecordViolation(uint64_t synth, const std::string& text) {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mu);
  const auto same = [synth](const Entry& e) { return e.synth == synth; };
  const auto last = std::find_if(r.entries.rbegin(), r.entries.rend(), same);
  if (last != r.entries.rend() && static_cast<size_t>(std::count_if(
                                      r.entries.begin(), r.entries.end(), same)) >= kKeptPerSynth) {
    ++last->more;
  } else if (r.entries.size() < kKept) {
    r.entries.push_back(Entry{synth, text});
  } else {
    ++r.overflow;
  }
}

void ClaimViolations(uint64_t synth) {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mu);
  std::erase_if(r.entries, [synth](const Entry& e) { return e.synth == synth; });
}

std::vector<std::string> TakeUnclaimedViolations() {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mu);
  std::vector<std::string> out;
  for (const Entry& e : r.entries) {
    std::string line = "synth " + std::to_string(e.synth) + ": " + e.text;
    if (e.more > 0) line += " (and " + std::to_string(e.more) + " more)";
    out.push_back(std::move(line));
  }
  if (r.overflow > 0) out.push_back(std::to_string(r.overflow) + " more violations not kept");
  r.entries.clear();
  r.overflow = 0;
  return out;
}

}  // namespace sorcom_emu
