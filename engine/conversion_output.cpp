/*
 * Formats the window title from 1, so index 0 of 3 gives "Converting 1/3".
 */
#include "engine/conversion_output.h"

#include <cstdio>

std::string ConvertingTitle(int index, int count)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "Converting %d/%d", index + 1, count);
    return buf;
}
