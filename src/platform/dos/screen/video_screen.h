// The text screen in video memory, in the mode and on the page that DOS
// left: cells written straight into memory, the hardware cursor moved
// and shaped by the video BIOS.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qz::dos {

class VideoScreen final : public TextScreen {
public:
    // Reads the geometry, the active page, the cursor and the cell under
    // it from the BIOS as the program finds them.
    VideoScreen();

    int columns() override { return columns_; }
    int rows() override { return rows_; }
    // A cell outside the screen reads as a blank in attribute 0 and is
    // never written.
    Cell readCell(int x, int y) override;
    void writeCell(int x, int y, Cell cell) override;
    int cursorX() override { return startX_; }
    int cursorY() override { return startY_; }
    void placeCursor(int x, int y) override;
    void hideCursor() override;
    void showCursor() override;
    void bell() override;

private:
    bool inside(int x, int y) const;
    std::uint16_t offset(int x, int y) const;

    std::uint16_t segment_;
    std::uint16_t pageStart_;
    std::uint8_t page_;
    int columns_;
    int rows_;
    int startX_;
    int startY_;
    // The cell under the cursor at start as the BIOS reports it; it stands
    // for that cell until the program writes any cell.
    Cell startCell_;
    bool written_ = false;
};

}  // namespace qz::dos
