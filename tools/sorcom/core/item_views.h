// Views of the item records the library hands out (programs, keymaps, sample headers):
// named accessors over the synth's byte format, every field read only when the record
// holds it, so a short or damaged record gives fewer fields, never a read past its end.
//
// The 22-byte item header: kind (1 keymap, 2 sample header, 3 program), a zero byte, the
// item number, the data length and a 16-byte name; then the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace sorcom_tool::core {

inline constexpr size_t kItemHeaderSize = 22;

struct ItemHeader {
  unsigned kind = 0;
  unsigned number = 0;
  unsigned data_length = 0;
  std::string name;  // up to its first NUL
};
// Nothing for a record shorter than its header.
std::optional<ItemHeader> ReadItemHeader(const Bytes& record);
const char* KindName(unsigned kind);  // "program", "keymap", "sample header", "unknown"

// Cuts a record fetched into a larger buffer to the length its own header gives (data
// length + 22); one without a header, or saying more than the buffer holds, stays whole.
void CutToOwnLength(Bytes& record);
// The length CutToOwnLength cuts `size` bytes at `data` to.
size_t OwnLength(const uint8_t* data, size_t size);
// The 16-byte name field up to its first NUL ("" for a record shorter than its header).
std::string RecordName(const Bytes& record);
// The item number and the 16-byte name of an 18-byte names-list entry.
unsigned EntryNumber(const uint8_t* entry);
std::string EntryName(const uint8_t* entry);

// A program: its layer count (byte 24) and the keymap each layer plays.
struct ProgramLayers {
  unsigned layers = 0;
  std::vector<unsigned> keymaps;
};
std::optional<ProgramLayers> ReadProgramLayers(const Bytes& record);

// A keymap: the keys it spans (bytes 22 and 23) and its 4-byte entries from byte 24, each
// read as the highest key it plays (its first byte) and the sample header it plays (its
// second word). Entry k plays the keys above entry k-1's highest up to its own.
struct KeymapEntry {
  int low = 0, high = 0;  // the keys the entry covers; low > high: none
  unsigned header = 0;
};
struct KeymapView {
  int low = 0, high = 127;
  std::vector<KeymapEntry> entries;
};
KeymapView ReadKeymap(const Bytes& record);
// The sample-header numbers of a keymap's entries, in entry order.
std::vector<unsigned> KeymapHeaders(const Bytes& record);

// A 46-byte sample header: where its sample ends and loops (bytes of one channel), its
// amplitude adjust, resolution and pitch.
struct SampleHeaderFields {
  bool sixteen = false;
  uint32_t end_byte = 0;
  uint32_t loop_start_byte = 0;
  unsigned amplitude_adjust = 0;
  std::optional<int> pitch;  // byte 37, when the record holds it
  uint32_t BytesPerFrame() const { return sixteen ? 2 : 1; }
  uint32_t LoopStartFrame() const { return loop_start_byte / BytesPerFrame(); }
  uint32_t LoopEndFrame() const { return end_byte / BytesPerFrame(); }
  bool Looped() const { return loop_start_byte < end_byte; }
};
std::optional<SampleHeaderFields> ReadSampleHeader(const Bytes& record);
// The root key that plays a header of `pitch` unshifted at `rate` (nothing when the rate
// is unknown or the key is outside 0-127).
std::optional<int> RootKey(int pitch, uint32_t rate);

}  // namespace sorcom_tool::core
