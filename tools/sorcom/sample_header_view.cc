// Decoding a sample-header record for people.
#include "sample_header_view.h"

namespace sorcom_tool {

Json DecodeSampleHeader(const Bytes& r, uint32_t rate) {
  Json doc = Json::object();
  const std::optional<core::SampleHeaderFields> f = core::ReadSampleHeader(r);
  if (!f) return doc;
  doc["format"] = f->sixteen ? "16-bit" : "8-bit";
  doc["end_byte"] = f->end_byte;
  doc["loop_start_byte"] = f->loop_start_byte;
  doc["loop_start_frame"] = f->LoopStartFrame();
  doc["loop_end_frame"] = f->LoopEndFrame();
  doc["looped"] = f->Looped();
  doc["amplitude_adjust"] = f->amplitude_adjust;
  if (!f->pitch) return doc;
  doc["pitch"] = *f->pitch;
  if (const std::optional<int> key = core::RootKey(*f->pitch, rate)) doc["root_key"] = *key;
  return doc;
}

}  // namespace sorcom_tool
