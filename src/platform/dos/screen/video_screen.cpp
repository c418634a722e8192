#include "platform/dos/screen/video_screen.h"

#include "platform/dos/start/real_mode.h"

namespace qz::dos {

namespace {

constexpr std::uint16_t colourMemory = 0xB800;
constexpr std::uint16_t monochromeMemory = 0xB000;
constexpr std::uint8_t monochromeMode = 7;
constexpr int standardRows = 25;

// Cursor shapes: start and end scan line; bit 5 of the start hides it.
constexpr std::uint16_t hiddenCursor = 0x2000;
constexpr std::uint16_t colourUnderline = 0x0607;
constexpr std::uint16_t monochromeUnderline = 0x0B0C;

constexpr std::uint8_t bellByte = 7;

void videoBios(Registers& r) { interrupt<0x10>(r); }

int clampedColumns(std::uint16_t reported) { return reported == 0 || reported > 255 ? 80 : reported; }

// Adapters older than the EGA leave the row count at 0.
int clampedRows(std::uint8_t lastRow) { return lastRow == 0 ? standardRows : lastRow + 1; }

}  // namespace

VideoScreen::VideoScreen() {
    const std::uint8_t mode = farRead8(biosData::segment, biosData::videoMode);
    segment_ = mode == monochromeMode ? monochromeMemory : colourMemory;
    pageStart_ = farRead16(biosData::segment, biosData::pageStart);
    page_ = farRead8(biosData::segment, biosData::activePage);
    columns_ = clampedColumns(farRead16(biosData::segment, biosData::columns));
    rows_ = clampedRows(farRead8(biosData::segment, biosData::lastRow));

    Registers where;
    where.ax = 0x0300;
    where.bx = static_cast<std::uint32_t>(page_) << 8;
    videoBios(where);
    startX_ = low8(where.dx) + 1;
    startY_ = high8(where.dx) + 1;

    Registers under;
    under.ax = 0x0800;
    under.bx = static_cast<std::uint32_t>(page_) << 8;
    videoBios(under);
    startCell_ = Cell{low8(under.ax), high8(under.ax)};
}

bool VideoScreen::inside(int x, int y) const { return x >= 1 && x <= columns_ && y >= 1 && y <= rows_; }

std::uint16_t VideoScreen::offset(int x, int y) const {
    return static_cast<std::uint16_t>(pageStart_ + ((y - 1) * columns_ + (x - 1)) * 2);
}

Cell VideoScreen::readCell(int x, int y) {
    if (!inside(x, y)) return Cell{' ', 0};
    if (!written_ && x == startX_ && y == startY_) return startCell_;
    const std::uint16_t word = farRead16(segment_, offset(x, y));
    return Cell{low8(word), high8(word)};
}

void VideoScreen::writeCell(int x, int y, Cell cell) {
    if (!inside(x, y)) return;
    written_ = true;
    farWrite16(segment_, offset(x, y), static_cast<std::uint16_t>(cell.character | (cell.attribute << 8)));
}

void VideoScreen::placeCursor(int x, int y) {
    if (!inside(x, y)) return;
    Registers r;
    r.ax = 0x0200;
    r.bx = static_cast<std::uint32_t>(page_) << 8;
    r.dx = static_cast<std::uint32_t>(((y - 1) << 8) | (x - 1));
    videoBios(r);
}

void VideoScreen::hideCursor() {
    Registers r;
    r.ax = 0x0100;
    r.cx = hiddenCursor;
    videoBios(r);
}

void VideoScreen::showCursor() {
    Registers r;
    r.ax = 0x0100;
    r.cx = segment_ == monochromeMemory ? monochromeUnderline : colourUnderline;
    videoBios(r);
}

// The BIOS teletype sounds the bell for byte 7 and leaves the cursor.
void VideoScreen::bell() {
    Registers r;
    r.ax = 0x0E00 | bellByte;
    r.bx = static_cast<std::uint32_t>(page_) << 8;
    videoBios(r);
}

}  // namespace qz::dos
