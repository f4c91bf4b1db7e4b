// "Did you mean ...": the choices close to a mistyped word. A choice is close when the
// word is a start of it (two letters or more), or when one edit per three letters of the
// word (at least one, at most two) turns one into the other, an edit being a letter added,
// dropped, changed, or two neighbours swapped. Closest first, at most three.
#pragma once

#include <string>
#include <vector>

namespace sorcom_tool {

std::vector<std::string> Suggestions(const std::string& word,
                                     const std::vector<std::string>& choices);
// "did you mean 'list'?", "did you mean one of 'program', 'programs'?", "" for none.
std::string DidYouMean(const std::vector<std::string>& suggestions);

}  // namespace sorcom_tool
