/*
 * Reads whole files as bytes or text and finds where the data after a leading ID3v2 tag starts.
 */
#include "tests/support/file_bytes.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testing_support
{

std::string ReadText(const std::string& path)
{
    // Binary mode keeps the bytes unchanged; a file that cannot be opened yields empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

size_t Id3v2TagSize(const std::vector<uint8_t>& file)
{
    // Needs the 10-byte header; size bytes 0, 0, 2, 1 give 2 << 7 | 1 = 257, a tag of 267 bytes.
    if (file.size() < 10 || std::memcmp(file.data(), "ID3", 3) != 0)
        return 0;
    // Seven bits of each size byte count.
    return 10 +
           (size_t{file[6]} << 21 | size_t{file[7]} << 14 | size_t{file[8]} << 7 | size_t{file[9]});
}

std::vector<uint8_t> BytesAfter(const std::vector<uint8_t>& file, size_t offset)
{
    // An offset past the end is clamped to the size, giving an empty vector.
    return {file.begin() + static_cast<std::ptrdiff_t>(std::min(offset, file.size())), file.end()};
}

} // namespace testing_support
