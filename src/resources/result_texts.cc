// The result-code texts: one line each, the meaning the code has wherever it is returned.
#include "resources/result_texts.h"

#include <array>

namespace sorcom {
namespace {

// Turns a result code into fixed English text by scanning a small constant table from the top. The
// lookup allocates nothing and changes no state, so any thread may call it, and the pointer it
// returns refers to a string literal that the caller must not free.
struct Entry {
  int code;
  const char* text;
};

// The size is spelled out, so a new row needs the count raised too, or the build fails.
constexpr std::array<Entry, 21> kTexts{{
    {0, "success"},
    {5, "no unused sample-header or keymap number could be found"},
    {6, "no downloaded sample under that number"},
    {8, "the sample data could not be downloaded"},
    {9, "a sample-header record could not be sent"},
    {10, "no unused keymap number in the synth"},
    {12, "a keymap could not be sent"},
    {13, "a program could not be sent or stored"},
    {112, "the bank file could not be written"},
    {114, "synth index out of range"},
    {115, "scratch bank index out of range"},
    {116, "the bank file does not exist"},
    {117, "the file is not a bank file"},
    {118, "a record of the bank file could not be read"},
    {134, "the synth bank holds no program under that number"},
    {135, "the caller's buffer pointer is null"},
    {136, "the synth bank holds no keymap under that number"},
    {137, "the synth bank holds no sample header under that number"},
    {138, "the synth did not accept the item that was sent"},
    {139, "the synth has not enough free patch memory for the item"},
    {140, "completed, but at least one sample download failed"},
}};

}  // namespace

const char* ResultText(int code) {
  for (const Entry& e : kTexts) {
    if (e.code == code) return e.text;
  }
  // Null keeps an unlisted code such as 7 apart from 0, which has a text of its own.
  return nullptr;
}

}  // namespace sorcom
