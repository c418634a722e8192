// An account of the console kept apart from the console's own code: the
// character writer, standard output on the console, cursor moves, colours
// and clearing, over a plain grid of cells. The fuzzers replay what they
// ask of the console on it and compare cell by cell; the campaign follows
// with it where text that came from a drive can reach on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qz::test {

class ScreenModel {
public:
    ScreenModel(int width, int height, Cell fill, int cursorX, int cursorY);

    int width() const { return width_; }
    int height() const { return height_; }
    int x() const { return x_; }
    int y() const { return y_; }
    std::uint8_t attribute() const { return attribute_; }
    int scrolls() const { return scrolls_; }
    int bells() const { return bells_; }
    const Cell& at(int x, int y) const { return cells_[index(x, y)]; }

    // Coloured text: the byte in the current attribute, or its action.
    void put(std::uint8_t byte);
    // Standard output on the console: the character only, '\n' as CR LF.
    void putStandard(std::uint8_t byte);
    // Ignored outside the screen.
    void move(int x, int y);
    void clear();
    void background(std::uint8_t colour);
    void foreground(std::uint8_t colour);
    // writeColoured: scheme numbers 0 Highlight, 1 Plain, 2 Table; any
    // other value draws in Plain colours. The text ends at its zero byte.
    void coloured(int x, int y, int scheme, const std::string& text);
    // printAt: every "%4x" stands for the value, every other byte passes.
    static std::string format(const std::string& format, std::uint16_t value);

    // Every cell that any write since the last call reached.
    std::vector<bool> takeTouched();

private:
    std::size_t index(int x, int y) const { return static_cast<std::size_t>((y - 1) * width_ + (x - 1)); }
    bool control(std::uint8_t byte);
    void settle();

    int width_;
    int height_;
    std::vector<Cell> cells_;
    std::vector<bool> touched_;
    int x_;
    int y_;
    std::uint8_t attribute_;
    int scrolls_ = 0;
    int bells_ = 0;
};

// Describes the first cell where the screen and the model differ, or "".
std::string compareScreen(TextScreen& screen, const ScreenModel& model);

}  // namespace qz::test
