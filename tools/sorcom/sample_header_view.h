// What a sample header says, decoded for people: where the sample ends and loops (in
// bytes of one channel, and in frames), its amplitude adjust, its resolution, its pitch
// and, when its rate is known, the root key that plays it unshifted; and what the bank
// knows besides (its file, the alias target). Every field is read only when the record
// holds it.
#pragma once

#include <cstdint>

#include "output.h"
#include "records.h"

namespace sorcom_tool {

// The fields of a 46-byte sample-header record (fewer when the record is shorter);
// `rate` 0 when unknown.
Json DecodeSampleHeader(const Bytes& record, uint32_t rate);

}  // namespace sorcom_tool
