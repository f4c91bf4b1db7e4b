// The fuzz entries: one function per code path that takes outside bytes, each fed one
// arbitrary input. The libFuzzer programs in fuzz/ call them, and the regression test of
// the suite feeds the saved inputs through the very same functions.
//
// An entry must survive every input: no crash, no read or write past a buffer, no leak,
// no undefined behaviour, no hang. Beyond that each checks what must hold whatever the
// input (a round trip, a bound, a well-formed reply) through FuzzCheck, which aborts in
// the fuzz programs and which a test may route to its own handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sorcom::fuzz {

using Entry = int (*)(const uint8_t* data, size_t size);

struct Target {
  const char* name;  // the target's name: fuzz_<name>, fuzz/dict/<name>.dict
  Entry entry;
};

// Every target, in a fixed order.
std::span<const Target> Targets();
// The target of that name, or null.
const Target* FindTarget(const std::string& name);

// Reports a broken expectation. The default handler prints `what` and aborts.
void FuzzCheck(bool ok, const char* what);
using CheckHandler = void (*)(const char* what);
// Installs a handler in place of the default (null restores it); returns the previous one.
CheckHandler SetCheckHandler(CheckHandler handler);

// A directory of this process's own for the files an entry writes (made on first use).
const std::string& ScratchDirectory();

// The entries.
int FuzzWaveFile(const uint8_t* data, size_t size);
int FuzzProfile(const uint8_t* data, size_t size);
int FuzzBankRecords(const uint8_t* data, size_t size);
int FuzzSynthReplies(const uint8_t* data, size_t size);
int FuzzPack7(const uint8_t* data, size_t size);
int FuzzEmulatorSysex(const uint8_t* data, size_t size);
int FuzzBankFile(const uint8_t* data, size_t size);
int FuzzServiceFrames(const uint8_t* data, size_t size);

}  // namespace sorcom::fuzz
