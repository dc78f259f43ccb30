/*
 * Formats durations as hours:minutes:seconds. The double overload clamps its value into the uint64
 * range, then passes it to the integer overload.
 */
#include "platform/format_hms.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

namespace platform
{

std::string FormatHms(std::uint64_t seconds)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02" PRIu64 ":%02u:%02u", seconds / 3600,
                  static_cast<unsigned>(seconds % 3600 / 60), static_cast<unsigned>(seconds % 60));
    return buf;
}

std::string FormatHms(double seconds)
{
    constexpr double top = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
    if (!(seconds > 0)) // also not-a-number
        return FormatHms(std::uint64_t{0});
    // The largest uint64 rounds up to 2^64 as a double, so an equal value would overflow the cast;
    // hence ">=".
    if (seconds >= top)
        return FormatHms(std::numeric_limits<std::uint64_t>::max());
    return FormatHms(static_cast<std::uint64_t>(seconds));
}

} // namespace platform
