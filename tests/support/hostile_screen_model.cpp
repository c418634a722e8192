/*
 * Replays console output on a plain grid of cells, so that a test can hold the result against a
 * real screen. Both character writers offer each byte to control(), store it as a cell if it is
 * not taken there, and then call settle() to bring the cursor back onto the grid. Between calls
 * the cursor therefore lies on a real cell, which the unchecked index() relies on. The touched_
 * flags run parallel to cells_ and gather until takeTouched() collects them.
 */
#include "support/hostile_screen_model.h"

#include <cstdio>

namespace qz::test {

// Sizes below 1 become 1 and the cursor is pulled inside. The starting attribute is that of the
// cell under the cursor without bit 7, so a fill of 0x87 starts as 0x07.
ScreenModel::ScreenModel(int width, int height, Cell fill, int cursorX, int cursorY)
    : width_(width < 1 ? 1 : width),
      height_(height < 1 ? 1 : height),
      cells_(static_cast<std::size_t>(width_ * height_), fill),
      touched_(cells_.size(), false) {
    x_ = cursorX < 1 ? 1 : cursorX > width_ ? width_ : cursorX;
    y_ = cursorY < 1 ? 1 : cursorY > height_ ? height_ : cursorY;
    attribute_ = static_cast<std::uint8_t>(at(x_, y_).attribute & 0x7F);
}

// True means the byte was an action and no cell is stored. A line feed keeps the column and may
// leave the row one past the bottom, so settle() has to follow.
bool ScreenModel::control(std::uint8_t byte) {
    switch (byte) {
    case 7:
        ++bells_;
        return true;
    case 8:
        if (x_ > 1) --x_;
        return true;
    case 10:
        ++y_;
        return true;
    case 13:
        x_ = 1;
        return true;
    default:
        return false;
    }
}

// The column wraps first because that can push the row off the bottom: after a write at (80,25) of
// an 80x25 grid, (81,25) becomes (1,26), then one scroll gives (1,25).
void ScreenModel::settle() {
    if (x_ > width_) {
        x_ = 1;
        ++y_;
    }
    if (y_ > height_) {
        // Rows are copied from the top down, so each is read before it is overwritten.
        for (int y = 1; y < height_; ++y)
            for (int x = 1; x <= width_; ++x) cells_[index(x, y)] = cells_[index(x, y + 1)];
        for (int x = 1; x <= width_; ++x) cells_[index(x, height_)] = Cell{' ', attribute_};
        touched_.assign(touched_.size(), true);
        ++scrolls_;
        y_ = height_;
    }
}

void ScreenModel::put(std::uint8_t byte) {
    if (!control(byte)) {
        cells_[index(x_, y_)] = Cell{byte, attribute_};
        touched_[index(x_, y_)] = true;
        ++x_;
    }
    settle();
}

void ScreenModel::putStandard(std::uint8_t byte) {
    // The carriage return half of the pair; control() then does the line feed.
    if (byte == 10) x_ = 1;
    if (!control(byte)) {
        cells_[index(x_, y_)].character = byte;
        touched_[index(x_, y_)] = true;
        ++x_;
    }
    settle();
}

void ScreenModel::move(int x, int y) {
    if (x < 1 || x > width_ || y < 1 || y > height_) return;
    x_ = x;
    y_ = y;
}

void ScreenModel::clear() {
    for (Cell& cell : cells_) cell = Cell{' ', attribute_};
    touched_.assign(touched_.size(), true);
    x_ = 1;
    y_ = 1;
}

void ScreenModel::background(std::uint8_t colour) {
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

// Replaces the low four bits and bit 7, keeping the background: 0x17 with colour 14 gives 0x1E.
void ScreenModel::foreground(std::uint8_t colour) {
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x8F));
}

void ScreenModel::coloured(int x, int y, int scheme, const std::string& text) {
    static const std::uint8_t colours[3][2] = {{1, 14}, {0, 15}, {13, 15}};
    const std::uint8_t* c = colours[(scheme >= 0 && scheme <= 2) ? scheme : 1];
    move(x, y);
    background(c[0]);
    foreground(c[1]);
    for (char byte : text) {
        if (byte == '\0') break;
        put(static_cast<std::uint8_t>(byte));
    }
    // Leaves 0x0F behind, whatever attribute was set before the call.
    background(0);
    foreground(15);
}

std::string ScreenModel::format(const std::string& format, std::uint16_t value) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format.compare(i, 3, "%4x") == 0) {
            char number[8];
            std::snprintf(number, sizeof number, "%4x", static_cast<unsigned>(value));
            out += number;
            // With the loop's own step this passes all three characters of the mark.
            i += 2;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::vector<bool> ScreenModel::takeTouched() {
    std::vector<bool> taken(touched_.size(), false);
    taken.swap(touched_);
    return taken;
}

std::string compareScreen(TextScreen& screen, const ScreenModel& model) {
    for (int y = 1; y <= model.height(); ++y) {
        for (int x = 1; x <= model.width(); ++x) {
            const Cell got = screen.readCell(x, y);
            const Cell want = model.at(x, y);
            if (got.character == want.character && got.attribute == want.attribute) continue;
            char line[96];
            std::snprintf(line, sizeof line, "cell (%d,%d) holds %02x/%02x, expected %02x/%02x", x, y,
                          got.character, got.attribute, want.character, want.attribute);
            return line;
        }
    }
    return "";
}

}  // namespace qz::test
