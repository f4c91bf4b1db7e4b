// The text of a result code, for hosts that show the library's failures to a user. It
// reads only a constant table, so it needs no library lock.
#include "resources/result_texts.h"
#include "sorcom/host.h"

extern "C" {

SORCOM_API const char* SorcomResultText(int code) {
  const char* text = sorcom::ResultText(code);
  return text != nullptr ? text : "unknown result code";
}

}  // extern "C"
