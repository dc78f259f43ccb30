// Whole seconds as hours, minutes and seconds: the duration texts of the file list, its status
// panes and the progress window all read the same way.
#pragma once

#include <cstdint>
#include <string>

namespace platform
{

// "%02d:%02d:%02d"; the hours are not limited to two digits (100 hours read "100:00:00").
std::string FormatHms(std::uint64_t seconds);

// Seconds cut to a whole number first; a negative or not-a-number value (a total worn down by
// rounding) reads as 0, a value beyond the range as the largest number.
std::string FormatHms(double seconds);

} // namespace platform
