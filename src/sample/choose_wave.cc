// See choose_wave.h.
#include "sample/choose_wave.h"

#include "frame/app.h"
#include "platform/platform.h"
#include "resources/strings.h"

namespace sorcom {

// Puts two questions to the user through the app's handlers and reduces each answer to true or
// false. Neither function calls the other or keeps state, so the caller decides when a missing
// file leads on to the dialog.
bool ChooseWaveFile(CSorcomApp& app, std::string& path, std::string_view initial_dir) {
  OpenFileRequest request;
  request.title = LoadString(kTextLoadWavFile);
  request.filter = LoadString(kTextWavFilter);
  request.initial_dir = std::string(initial_dir);
  request.initial_name = path;
  // Both refusals return before path is assigned, so it can serve as the proposed name and still
  // survive a cancel.
  if (!app.ChooseFile(request)) return false;
  // The dialog's must-exist rule, checked here whatever the host's dialog did.
  if (request.chosen.empty() || !app.platform().FileExists(request.chosen)) return false;
  path = request.chosen;
  return true;
}

bool AskForSubstituteWave(CSorcomApp& app, std::string_view file_name) {
  const std::string text = FormatText(LoadString(kTextWavMissingPrompt), file_name);
  return app.MessageBox(text, kMbOkCancel | kMbIconExclamation, kTextWavMissingPrompt) == kIdOk;
}

}  // namespace sorcom
