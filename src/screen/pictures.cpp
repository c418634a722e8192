#include "screen/pictures.h"

#include "screen/cp437.h"
#include "screen/screen_text.h"

namespace qz {

namespace {

struct PictureRow {
    int offset;
    const char* text;
};

// Every row is at least as wide as the WAIT row of the same offset, so a
// logo drawn over WAIT leaves nothing of it. Rows +9 and +10 are the
// logo's alone: they stay under every later picture.
constexpr PictureRow logo[] = {
    {1, " ███████   ████████  "_cp437},
    {2, "██     ██       ██   "_cp437},
    {3, "██  ██ ██     ██     "_cp437},
    {4, "██   ███    ██       "_cp437},
    {5, " ████  ██  ████████  "_cp437},
    {7, "     VELMORANTE     "_cp437},
    {9, " Optical Storage  "_cp437},
    {10, "  Since 1998  "_cp437},
};

constexpr PictureRow wait[] = {
    {1, "█   █   █   ███ █████"_cp437},
    {2, "█   █  █ █   █    █"_cp437},
    {3, "█ █ █ █   █  █    █"_cp437},
    {4, "██ ██ █████  █    █"_cp437},
    {5, "█   █ █   █ ███   █"_cp437},
    {7, " Now, Downloading..."_cp437},
};

// The 22 spaces at +7 blank the logo's name and WAIT's line alike.
constexpr PictureRow ok[] = {
    {1, "   ████     ██    ██  "_cp437},
    {2, "██      ██  ██  ██    "_cp437},
    {3, "██      ██  ████      "_cp437},
    {4, "██      ██  ██  ██    "_cp437},
    {5, "   ████     ██    ██  "_cp437},
    {7, "                      "_cp437},
};

constexpr PictureRow ng[] = {
    {1, "███    ██    ███████  "_cp437},
    {2, "██ █   ██   ██        "_cp437},
    {3, "██  █  ██   ██ █████  "_cp437},
    {4, "██   █ ██   ██    ██  "_cp437},
    {5, "██    ███     ███ ██  "_cp437},
    {7, "                      "_cp437},
};

template <std::size_t N>
constexpr bool widthsAre(const PictureRow (&rows)[N], const int (&widths)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (textWidth(rows[i].text) != widths[i]) return false;
    return true;
}
static_assert(widthsAre(logo, {21, 21, 21, 21, 21, 20, 18, 14}));
static_assert(widthsAre(wait, {21, 19, 19, 19, 19, 20}));
static_assert(widthsAre(ok, {22, 22, 22, 22, 22, 22}));
static_assert(widthsAre(ng, {22, 22, 22, 22, 22, 22}));

template <std::size_t N>
void draw(Console& console, int x, int y, const PictureRow (&rows)[N]) {
    for (const PictureRow& row : rows) writeColoured(console, x, y + row.offset, ColourScheme::Plain, row.text);
}

}  // namespace

void drawLogo(Console& console, int x, int y) {
    draw(console, x, y, logo);
}

void drawWait(Console& console, int x, int y) {
    draw(console, x, y, wait);
}

void drawOk(Console& console, int x, int y) {
    draw(console, x, y, ok);
}

void drawNg(Console& console, int x, int y) {
    draw(console, x, y, ng);
}

}  // namespace qz
