// What the synth's protocol allows a sender, checked message by message. A strict synth
// refuses to obey anything these checks reject and counts it as a protocol violation.
//
// Requests on the main port (F0 07 21 01 <command> <packed record> F7):
//  - the packing: p packed bytes must be the packing of exactly the record they carry
//    (a length that no record packs to, or set padding bits, are violations);
//  - query item (1): an item selector of 22 bytes for kinds 1, 2, 3 and 5, 24 or 28 for a
//    keymap, 28 for a program, 46 for a sample header;
//  - get item (2): 532 bytes for a keymap, 46 for a sample header, 28 for a program;
//  - delete item (4): 22 bytes, kinds 1, 2, 3 and 5;
//  - in every selector byte 1 and all bytes after the item number are 0;
//  - put item (3): an item record of kind 1, 2 or 3 whose data length (bytes 4-5) plus
//    22 is the record's size;
//  - put alias (6): 4 bytes; delete sample (7): 2 bytes; the reports (10, 11, 12) and
//    clear memory (13): no data at all;
//  - any other command byte, and SysEx not addressed to this synth.
// The download header (5) is checked by its own stream (see the synth).
// Channel messages on either port: a status byte first, and every data byte the status
// takes below 0x80.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorcom_emu {

std::optional<std::string> CheckRequest(const std::vector<uint8_t>& frame);

// The wire bytes of one short message (status first).
std::optional<std::string> CheckShortMessage(const std::vector<uint8_t>& bytes);

// The packed bytes must be exactly the packing of what they unpack to.
bool IsExactPacking(const uint8_t* packed, size_t size);

// "F0 07 21 ..." of the first bytes of a message, for the descriptions.
std::string HexPrefix(const std::vector<uint8_t>& bytes, size_t limit = 12);

}  // namespace sorcom_emu
