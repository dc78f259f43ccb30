/*
 * Formats the parts of a log line as strings: a zero-padded number with a trailing space, the
 * local time as hours:minutes:seconds, and a text with its control bytes escaped.
 */
#include "platform/log_line.h"

#include <cstdio>
#include <ctime>

namespace platform
{

std::string LogNumberText(unsigned number)
{
    char buf[32];
    // Pads to three digits but never cuts: 7 gives "007 ", 1234 gives "1234 ".
    std::snprintf(buf, sizeof buf, "%03u ", number);
    return buf;
}

std::string LogTimeText()
{
    int h = -1, m = -1, s = -1;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the clock or the conversion fails, the -1 values stay and the text reads "-1:-1:-1".
    if (now != static_cast<std::time_t>(-1) && localtime_r(&now, &local))
    {
        h = local.tm_hour;
        m = local.tm_min;
        s = local.tm_sec;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
    return buf;
}

std::string OneLineText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        // Bytes 0x80 and above pass through, so UTF-8 sequences stay whole; 0x1B, for example,
        // becomes "\x1b".
        if (u >= 0x20 && u != 0x7F)
            out += c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
        {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        }
    }
    return out;
}

} // namespace platform
