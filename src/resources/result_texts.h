// The texts of the library's result codes, as applications show them to their users.
// ResultText(code) gives the text of a code, or nullptr for a number that is no result
// code of the library.
#pragma once

namespace sorcom {

const char* ResultText(int code);

}  // namespace sorcom
