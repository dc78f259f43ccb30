// A whole file read at once, for tests that compare what a run wrote or left alone.
#pragma once

#include <cstddef>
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

// The size of the ID3v2 tag the bytes start with, its header included; 0 when they start with
// none.
size_t Id3v2TagSize(const std::vector<uint8_t>& file);
// The bytes from offset on; none when offset is past the end.
std::vector<uint8_t> BytesAfter(const std::vector<uint8_t>& file, size_t offset);

} // namespace testing_support
