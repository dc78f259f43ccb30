/*
 * Helpers for a task record: the rate ratio and the output-sample estimate derived from it, checks
 * of a file's identity by device and inode, and printf-style formatting into a string.
 */
#include "engine/conversion_task.h"

#include <cstdarg>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

double ComputeRateRatio(uint32_t destRate, uint32_t destChannels, uint32_t sourceRate,
                        uint32_t sourceChannels)
{
    const uint32_t numerator = destRate * destChannels; // a 32-bit product, as stored tasks have
    // For example, 22050 Hz mono from 44100 Hz stereo gives 22050 / (44100 x 2) = 0.25; the
    // denominator is computed in double, so it cannot wrap.
    return static_cast<double>(numerator) /
           (static_cast<double>(sourceRate) * static_cast<double>(sourceChannels));
}

uint64_t ComputeDestSamples(double rateRatio, uint64_t totalSamples, uint32_t destChannels)
{
    const double estimate = rateRatio * static_cast<double>(totalSamples);
    // A ratio from a zero source rate is not a number or infinite; such entries are never
    // converted, but the estimate must not be undefined behaviour either.
    if (!(estimate >= 0) || estimate >= 18446744073709551616.0)
        return 0;
    uint64_t samples = static_cast<uint64_t>(estimate);
    // Trims to whole frames: 1001 samples for 2 channels become 1000.
    if (destChannels > 1)
        samples -= samples % destChannels;
    return samples;
}

FileIdentity IdentityOfOpenFile(int fd)
{
    FileIdentity identity;
    struct stat st;
    // A negative descriptor or an fstat failure leaves the identity unknown, which IsFileAt then
    // never matches.
    if (fd >= 0 && fstat(fd, &st) == 0)
    {
        identity.known = true;
        identity.device = static_cast<uint64_t>(st.st_dev);
        identity.inode = static_cast<uint64_t>(st.st_ino);
    }
    return identity;
}

bool IsFileAt(const std::string& path, const FileIdentity& identity)
{
    struct stat st;
    return identity.known && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<uint64_t>(st.st_dev) == identity.device &&
           static_cast<uint64_t>(st.st_ino) == identity.inode;
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The length is measured on a copy because vsnprintf consumes its va_list; an empty result or
    // a formatting error yields an empty string.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0)
    {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        text.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    return text;
}
