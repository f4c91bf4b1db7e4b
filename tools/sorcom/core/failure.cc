// Result codes to failures and exit statuses.
#include "failure.h"

#include "sorcom/sorcom.h"

namespace sorcom_tool {

int ExitStatusOfResult(int code) {
  if (code == SORCOM_OK) return kExitOk;
  if (code == SORCOM_ERR_BAD_SYNTH || code == SORCOM_ERR_BAD_SCRATCH_BANK) return kExitUsage;
  return kExitFailed;
}

void CheckResult(int code, const std::string& what) {
  if (code == SORCOM_OK) return;
  throw Failure(what + ": " + SorcomResultText(code), ExitStatusOfResult(code), code);
}

}  // namespace sorcom_tool
