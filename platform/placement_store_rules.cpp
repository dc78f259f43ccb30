/*
 * Converts a stored window placement to and from its 44-byte little-endian record and applies the
 * rules for restoring it. DecodePlacement turns away short records and impossible normal
 * rectangles, ShowCommandForKind picks the show state, and KeepOnScreen moves or shrinks the
 * rectangle into the current work areas, using the overlap helpers and CentreOnScreen. No function
 * keeps state.
 */
#include "platform/placement_store_rules.h"

#include <algorithm>

namespace platform
{
namespace
{

void PutLe32(std::uint8_t* out, std::int32_t value)
{
    // Going through the unsigned type keeps the two's-complement bits, so a coordinate of -1 is
    // written as four 0xFF bytes and GetLe32 reads it back as -1.
    const auto u = static_cast<std::uint32_t>(value);
    out[0] = static_cast<std::uint8_t>(u);
    out[1] = static_cast<std::uint8_t>(u >> 8);
    out[2] = static_cast<std::uint8_t>(u >> 16);
    out[3] = static_cast<std::uint8_t>(u >> 24);
}

// The largest width or height a window can take; a larger stored one is not a placement.
constexpr std::int64_t MaxExtent = 0xFFFFFF;

std::int32_t GetLe32(const std::uint8_t* in)
{
    const std::uint32_t u = std::uint32_t{in[0]} | (std::uint32_t{in[1]} << 8) |
                            (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[3]} << 24);
    return static_cast<std::int32_t>(u);
}

} // namespace

std::array<std::uint8_t, PlacementRecordSize> EncodePlacement(const WindowPlacement& p)
{
    // This order is the record's field order, and the indices DecodePlacement reads must match it;
    // eleven four-byte fields fill PlacementRecordSize exactly.
    const std::int32_t fields[11] = {
        p.length,
        p.flags,
        p.showCmd,
        p.ptMinPosition.x,
        p.ptMinPosition.y,
        p.ptMaxPosition.x,
        p.ptMaxPosition.y,
        p.rcNormalPosition.left,
        p.rcNormalPosition.top,
        p.rcNormalPosition.right,
        p.rcNormalPosition.bottom,
    };
    std::array<std::uint8_t, PlacementRecordSize> bytes{};
    for (std::size_t i = 0; i < 11; ++i)
        PutLe32(bytes.data() + 4 * i, fields[i]);
    return bytes;
}

std::optional<WindowPlacement> DecodePlacement(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < PlacementRecordSize)
        return std::nullopt;
    std::int32_t f[11];
    for (std::size_t i = 0; i < 11; ++i)
        f[i] = GetLe32(bytes.data() + 4 * i);
    WindowPlacement p;
    p.length = f[0];
    p.flags = f[1];
    p.showCmd = f[2];
    p.ptMinPosition = {f[3], f[4]};
    p.ptMaxPosition = {f[5], f[6]};
    p.rcNormalPosition = {f[7], f[8], f[9], f[10]};
    // Widened so that a hand-edited value at the ends of the range cannot overflow.
    const std::int64_t w = std::int64_t{p.rcNormalPosition.right} - p.rcNormalPosition.left;
    const std::int64_t h = std::int64_t{p.rcNormalPosition.bottom} - p.rcNormalPosition.top;
    // Width and height must each be at least 1 and at most MaxExtent. A rectangle with left 10 and
    // right 10 gives w = 0, and one whose right lies left of its left gives a negative w; either
    // way the whole record is refused.
    if (w <= 0 || h <= 0 || w > MaxExtent || h > MaxExtent)
        return std::nullopt;
    return p;
}

std::int32_t ShowCommandForKind(std::int32_t kind, std::int32_t storedShowCmd,
                                std::int32_t storedFlags)
{
    switch (kind)
    {
    case 1:
        return storedShowCmd;
    case 2:
        return ShowNormal;
    case 3:
        return ShowMaximized;
    case 4:
        return ShowMinimized;
    default:
        // A stored hidden, normal or maximised command passes through unchanged; only minimised is
        // replaced. With flags 3 it becomes ShowMaximized, and with flags 0 it becomes ShowNormal.
        if (storedShowCmd != ShowMinimized)
            return storedShowCmd;
        // The program only ever stores flags 0 or 2 here, for which this is flags + 1; other
        // bits (a set minimised position) must not turn the result into another command.
        return (storedFlags & PlacementRestoreToMaximized) ? ShowMaximized : ShowNormal;
    }
}

PlacementRect CentreOnScreen(const PlacementRect& rect, const PlacementRect& screen)
{
    // Only the sizes of rect are used, never its position. On a screen from 0 to 1000, a rect 101
    // wide gets left (1000 - 101) / 2 = 449 and right (101 + 1000) / 2 = 550, which keeps the
    // width at 101.
    const std::int32_t W = screen.Width();
    const std::int32_t H = screen.Height();
    const std::int32_t w = rect.Width();
    const std::int32_t h = rect.Height();
    return {screen.left + (W - w) / 2, screen.top + (H - h) / 2, screen.left + (w + W) / 2,
            screen.top + (h + H) / 2};
}

bool IsOnAnyScreen(const PlacementRect& rect, std::span<const PlacementRect> screens)
{
    // Right and bottom are exclusive, so rectangles that only touch at an edge share nothing. An
    // empty list of screens gives false.
    return std::any_of(screens.begin(), screens.end(),
                       [&](const PlacementRect& s)
                       {
                           return std::max(rect.left, s.left) < std::min(rect.right, s.right) &&
                                  std::max(rect.top, s.top) < std::min(rect.bottom, s.bottom);
                       });
}

namespace
{

bool OnAnyScreen(std::int32_t x, std::int32_t y, std::span<const PlacementRect> screens)
{
    return IsOnAnyScreen({x, y, x + 1, y + 1}, screens);
}

std::int64_t SharedArea(const PlacementRect& a, const PlacementRect& b)
{
    const std::int64_t w = std::int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const std::int64_t h = std::int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

PlacementRect KeepOnScreen(const PlacementRect& rect, std::span<const PlacementRect> screens,
                           const PlacementRect& primary)
{
    // The corner pixels are at right - 1 and bottom - 1. Each corner may lie on a different
    // screen, so a window spanning two adjacent monitors stays where it is.
    if (OnAnyScreen(rect.left, rect.top, screens) &&
        OnAnyScreen(rect.right - 1, rect.top, screens) &&
        OnAnyScreen(rect.left, rect.bottom - 1, screens) &&
        OnAnyScreen(rect.right - 1, rect.bottom - 1, screens))
        return rect;
    const PlacementRect* best = nullptr;
    std::int64_t bestArea = 0;
    // Only a strictly larger area replaces the best. On a tie the earlier screen wins, and a
    // screen sharing nothing is never chosen.
    for (const PlacementRect& screen : screens)
        if (const std::int64_t area = SharedArea(rect, screen); area > bestArea)
        {
            best = &screen;
            bestArea = area;
        }
    const PlacementRect& screen = best ? *best : primary;
    const std::int32_t w = std::min(rect.Width(), screen.Width());
    const std::int32_t h = std::min(rect.Height(), screen.Height());
    if (!best)
        return CentreOnScreen({rect.left, rect.top, rect.left + w, rect.top + h}, primary);
    // Capping w by the screen's width keeps screen.right - w at or above screen.left, the order
    // std::clamp needs. On a screen from 0 to 1920, a rect from 1800 to 2200 keeps w = 400 and
    // gets left clamp(1800, 0, 1520) = 1520.
    const std::int32_t left = std::clamp(rect.left, screen.left, screen.right - w);
    const std::int32_t top = std::clamp(rect.top, screen.top, screen.bottom - h);
    return {left, top, left + w, top + h};
}

} // namespace platform
