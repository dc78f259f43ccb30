// A whole file read at once, for tests that compare what a run wrote or left alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support
{

// The file's bytes; empty when it cannot be read (a missing file compares unequal to any
// written one that holds something).
std::vector<uint8_t> ReadBytes(const std::string& path);
// The same bytes as a string, for logs and settings files searched as text.
std::string ReadText(const std::string& path);

} // namespace testing_support
