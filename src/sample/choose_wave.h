// The two prompts of the sample code, through the host's handlers: the open-file dialog
// for a WAV file, and the message that a sample's WAV file cannot be found.
#pragma once

#include <string>
#include <string_view>

namespace sorcom {

class CSorcomApp;

// Shows the open-file dialog ("Load WAV File", the WAV filters, the first one selected),
// owned by the owner window, proposing `path` as the file name and starting in
// `initial_dir` (empty: the dialog's own choice). True, with the chosen path in `path`,
// when the user chose a file that exists; a chosen path that does not exist counts as
// Cancel, and `path` is then left as it was.
bool ChooseWaveFile(CSorcomApp& app, std::string& path, std::string_view initial_dir = {});

// "The file %1 cannot be found. Please select a substitute .WAV file in the next dialog."
// with OK and Cancel; true on OK.
bool AskForSubstituteWave(CSorcomApp& app, std::string_view file_name);

}  // namespace sorcom
