// A text screen held in memory, for the tests and the simulator. It keeps
// what a real screen would show (cells, cursor, whether the cursor is
// shown, the bells rung) and refuses any access outside its cells, keeping
// a note of each so that a test can fail on it.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace qz::sim {

struct MemoryScreenSetup {
    int columns = 80;
    int rows = 25;
    int cursorX = 1;  // where the cursor stands at start
    int cursorY = 1;
    Cell fill = {' ', 0x07};  // every cell at start
};

class MemoryScreen final : public TextScreen {
public:
    explicit MemoryScreen(const MemoryScreenSetup& setup = {});

    int columns() override;
    int rows() override;
    Cell readCell(int x, int y) override;
    void writeCell(int x, int y, Cell cell) override;
    int cursorX() override;
    int cursorY() override;
    void placeCursor(int x, int y) override;
    void hideCursor() override;
    void showCursor() override;
    void bell() override;

    // For tests: a cell as it stands (a space in attribute 0 outside the
    // screen, which is also noted), and a cell set up without any note.
    Cell cell(int x, int y);
    void setCell(int x, int y, Cell cell);
    void fill(Cell cell);
    // Where the cursor stands, as if the program had just started there.
    void setCursor(int x, int y);
    bool cursorVisible() const { return cursorShown_; }
    int bells() const { return bells_; }
    // One line per refused access: "writeCell(81,3)".
    const std::vector<std::string>& refusedAccesses() const { return refused_; }

private:
    bool inside(int x, int y) const;
    bool check(const char* operation, int x, int y);
    Cell& at(int x, int y);

    int columns_;
    int rows_;
    std::vector<Cell> cells_;
    int cursorX_;
    int cursorY_;
    bool cursorShown_ = true;
    int bells_ = 0;
    std::vector<std::string> refused_;
};

}  // namespace qz::sim
