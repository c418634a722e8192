/*
 * Holds the cells row by row in one vector, addressed by coordinates that start at 1. Accesses
 * made through the screen interface pass check, which notes each refusal, while setCell drops an
 * outside position silently. The at method tests nothing, so its callers must have established
 * that the position is inside.
 */
#include "sim/console/memory_screen.h"

namespace qz::sim {

// Sizes below 1 become 1. The cells are sized from the clamped members, which works because those
// are declared before cells_: 0 columns by 25 rows gives 25 cells.
MemoryScreen::MemoryScreen(const MemoryScreenSetup& setup)
    : columns_(setup.columns < 1 ? 1 : setup.columns),
      rows_(setup.rows < 1 ? 1 : setup.rows),
      cells_(static_cast<std::size_t>(columns_ * rows_), setup.fill),
      cursorX_(setup.cursorX),
      cursorY_(setup.cursorY) {}

int MemoryScreen::columns() {
    return columns_;
}

int MemoryScreen::rows() {
    return rows_;
}

Cell MemoryScreen::readCell(int x, int y) {
    if (!check("readCell", x, y)) return Cell{' ', 0};
    return at(x, y);
}

void MemoryScreen::writeCell(int x, int y, Cell cell) {
    if (check("writeCell", x, y)) at(x, y) = cell;
}

int MemoryScreen::cursorX() {
    return cursorX_;
}

int MemoryScreen::cursorY() {
    return cursorY_;
}

void MemoryScreen::placeCursor(int x, int y) {
    if (!check("placeCursor", x, y)) return;
    cursorX_ = x;
    cursorY_ = y;
}

void MemoryScreen::hideCursor() {
    cursorShown_ = false;
}

void MemoryScreen::showCursor() {
    cursorShown_ = true;
}

void MemoryScreen::bell() {
    ++bells_;
}

Cell MemoryScreen::cell(int x, int y) {
    return readCell(x, y);
}

void MemoryScreen::setCell(int x, int y, Cell cell) {
    if (inside(x, y)) at(x, y) = cell;
}

void MemoryScreen::fill(Cell cell) {
    for (Cell& c : cells_) c = cell;
}

void MemoryScreen::setCursor(int x, int y) {
    cursorX_ = x;
    cursorY_ = y;
}

bool MemoryScreen::inside(int x, int y) const {
    return x >= 1 && x <= columns_ && y >= 1 && y <= rows_;
}

bool MemoryScreen::check(const char* operation, int x, int y) {
    if (inside(x, y)) return true;
    refused_.push_back(std::string(operation) + "(" + std::to_string(x) + "," + std::to_string(y) + ")");
    return false;
}

Cell& MemoryScreen::at(int x, int y) {
    // With 80 columns, (1,1) is index 0, (1,2) is 80 and (80,25) is 1999.
    return cells_[static_cast<std::size_t>((y - 1) * columns_ + (x - 1))];
}

}  // namespace qz::sim
