/*
 * Draws the fixed frame by walking one constant table, in which each string carries its offset
 * from the caller's corner and its colour scheme. Table order is drawing order, so later strings
 * overwrite earlier ones. The widths are checked at compile time, which relies on a box character
 * being a single byte once the literal is converted.
 */
#include "screen/main_screen.h"

#include "screen/cp437.h"
#include "screen/screen_text.h"

namespace qz {

namespace {

// The offsets are added to the caller's corner: with the corner at (1, 1), the entry {35, 6}
// starts in column 36 of row 7.
struct FrameString {
    int dx;
    int dy;
    ColourScheme scheme;
    const char* text;
};

constexpr ColourScheme highlight = ColourScheme::Highlight;
constexpr ColourScheme table = ColourScheme::Table;

// In drawing order. The banner and box rows fill column 80, so the cursor
// wraps to the next row after each; the warning goes last, over the
// spaces of the box's middle row.
constexpr FrameString frame[] = {
    {0, 0, highlight, "         -- VELMORANTE --  QZ CD-ROM Drive FLASH Program V1.0                   "_cp437},
    {0, 1, highlight, "         Copyright (C) 1998 VELMORANTE Co., Ltd. (72k download)                 "_cp437},
    {0, 2, highlight, " ────────────────────────────────────────────────────────────────────────────── "_cp437},
    {35, 6, table, "╒═════════════════╤═══════════════════╕"_cp437},
    {35, 7, table, "│ F/W Filename    │                   │"_cp437},
    {35, 8, table, "├─────────────────┼───────────────────┤"_cp437},
    {35, 9, table, "│ Drive on Port   │                   │"_cp437},
    {35, 10, table, "├─────────────────┼───────────────────┤"_cp437},
    {35, 11, table, "│ Model Name      │                   │"_cp437},
    {35, 12, table, "├─────────────────┼───────────────────┤"_cp437},
    {35, 13, table, "│ Before Firmware │ After Firmware    │"_cp437},
    {35, 14, table, "│                 │                   │"_cp437},
    {35, 15, table, "╘═════════════════╧═══════════════════╛"_cp437},
    {0, 20, highlight, "╔═══════════════════════════════════ Message ══════════════════════════════════╗"_cp437},
    {0, 21, highlight, "║                                                                              ║"_cp437},
    {0, 22, highlight, "╚══════════════════════════════════════════════════════════════════════════════╝"_cp437},
    {6, 21, highlight, "Please, Do Not Turn Off The Power During The Program is Executing !"_cp437},
};

// The expected width is chosen by dx alone: 35 means a table row, 6 the warning, and anything else
// a full 80 columns. A string at a new offset needs its own case here, and adding or removing a
// string means changing the 17 too.
constexpr bool framesFit() {
    for (const FrameString& s : frame) {
        int expected = s.dx == 35 ? 39 : s.dx == 6 ? 67 : 80;
        if (textWidth(s.text) != expected) return false;
    }
    return sizeof frame / sizeof frame[0] == 17;
}
static_assert(framesFit(), "banner and box rows are 80 wide, table rows 39, the warning 67");

}  // namespace

void drawMainScreen(Console& console, int x, int y) {
    for (const FrameString& s : frame) writeColoured(console, x + s.dx, y + s.dy, s.scheme, s.text);
}

}  // namespace qz
