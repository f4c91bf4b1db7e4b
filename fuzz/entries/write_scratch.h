// Writes an input to a file of the scratch directory for the entries that read files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sorcom::fuzz {

// Replaces the file `name` of the scratch directory with the bytes; returns its path.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);

}  // namespace sorcom::fuzz
