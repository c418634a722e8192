// A small model of a terminal for the tests of the terminal screen: it
// plays the bytes sent and shows the cells, the cursor and the colours that
// a terminal would.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qz::linux_host::test {

// How a terminal treats a character in its last column.
enum class Wrapping {
    Waits,          // auto-wrap, the cursor waiting there until the next character
    IgnoresNoWrap,  // the same, and it ignores the request to stop wrapping
    AtOnce,         // older kind: wraps (and at the bottom scrolls) right away
};

// A terminal: cursor addressing, relative moves, colours by SGR, line feed
// that scrolls at the bottom, and auto-wrap as its Wrapping says.
class TerminalModel {
public:
    struct Shown {
        char32_t glyph = U' ';
        int foreground = -1;  // -1: the terminal's default colours
        int background = -1;
    };

    // lineFeedReturns: a line feed also returns the carriage, as it does
    // through a console that adds a carriage return or in newline mode.
    TerminalModel(int columns, int rows, Wrapping wrapping = Wrapping::Waits, bool lineFeedReturns = false)
        : columns_(columns), rows_(rows), wrapping_(wrapping), lineFeedReturns_(lineFeedReturns),
          grid_(rows * columns) {}

    void play(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) i = step(bytes, i);
    }

    const Shown& at(int x, int y) const { return grid_[(y - 1) * columns_ + (x - 1)]; }
    int cursorX() const { return x_; }
    int cursorY() const { return y_; }
    bool cursorVisible() const { return cursorVisible_; }
    bool wraps() const { return wrap_; }
    int scrolls() const { return scrolls_; }
    int glyphsWritten() const { return glyphs_; }
    int colourChanges() const { return colourChanges_; }
    const std::vector<std::string>& errors() const { return errors_; }

private:
    std::size_t step(const std::string& b, std::size_t i) {
        const unsigned char c = b[i];
        if (c == 0x1b) return escape(b, i);
        if (c == '\r') { x_ = 1; pending_ = false; return i + 1; }
        if (c == '\n') {
            if (lineFeedReturns_) x_ = 1;
            lineFeed();
            return i + 1;
        }
        if (c == '\b') { if (x_ > 1) --x_; pending_ = false; return i + 1; }
        if (c == 0x18 || c == 0x07) return i + 1;
        if (c < 0x20) { errors_.push_back("control byte " + std::to_string(c)); return i + 1; }
        return glyph(b, i);
    }

    void lineFeed() {
        pending_ = false;
        if (y_ < rows_) { ++y_; return; }
        ++scrolls_;
        grid_.erase(grid_.begin(), grid_.begin() + columns_);
        grid_.resize(rows_ * columns_);
    }

    std::size_t glyph(const std::string& b, std::size_t i) {
        const unsigned char lead = b[i];
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < b.size(); ++k) cp = (cp << 6) | (b[i + k] & 0x3F);
        if (pending_ && wrap_) {
            x_ = 1;
            lineFeed();
        }
        grid_[(y_ - 1) * columns_ + (x_ - 1)] = Shown{cp, foreground_, background_};
        ++glyphs_;
        if (x_ < columns_) {
            ++x_;
        } else if (wrap_ && wrapping_ == Wrapping::AtOnce) {
            x_ = 1;
            lineFeed();
        } else {
            pending_ = true;
        }
        return i + length;
    }

    std::size_t escape(const std::string& b, std::size_t i) {
        if (i + 1 >= b.size() || b[i + 1] != '[') {
            errors_.push_back("escape that is not a control sequence");
            return i + 1;
        }
        std::size_t j = i + 2;
        const bool privateMode = j < b.size() && b[j] == '?';
        if (privateMode) ++j;
        std::vector<int> params;
        std::string digits;
        for (; j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';'); ++j) {
            if (b[j] == ';') { params.push_back(digits.empty() ? 0 : std::stoi(digits)); digits.clear(); }
            else digits += b[j];
        }
        params.push_back(digits.empty() ? 0 : std::stoi(digits));
        if (j >= b.size()) { errors_.push_back("unfinished sequence"); return j; }
        control(privateMode, params, b[j]);
        return j + 1;
    }

    static int orOne(int value) { return value == 0 ? 1 : value; }

    void control(bool privateMode, const std::vector<int>& p, char final) {
        pending_ = false;
        if (privateMode) {
            if (p[0] == 25 && (final == 'h' || final == 'l')) cursorVisible_ = final == 'h';
            else if (p[0] == 7 && (final == 'h' || final == 'l')) wrap_ = final == 'h' || wrapping_ == Wrapping::IgnoresNoWrap;
            else errors_.push_back(std::string("private mode ") + final);
            return;
        }
        switch (final) {
        case 'H':
            y_ = std::min(orOne(p[0]), rows_);
            x_ = std::min(p.size() > 1 ? orOne(p[1]) : 1, columns_);
            break;
        case 'A': y_ = std::max(1, y_ - orOne(p[0])); break;
        case 'B': y_ = std::min(rows_, y_ + orOne(p[0])); break;
        case 'C': x_ = std::min(columns_, x_ + orOne(p[0])); break;
        case 'D': x_ = std::max(1, x_ - orOne(p[0])); break;
        case 'J':
            if (p[0] != 2) errors_.push_back("partial erase");
            for (Shown& s : grid_) s = Shown{U' ', foreground_, background_};
            break;
        case 'm': colours(p); break;
        default: errors_.push_back(std::string("sequence ") + final);
        }
    }

    // Back from the terminal's colour numbers to the text screen's.
    static int screenColour(int terminal) {
        static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return order[terminal];
    }

    void colours(const std::vector<int>& p) {
        ++colourChanges_;
        for (int code : p) {
            if (code == 0) foreground_ = background_ = -1;
            else if (code >= 30 && code <= 37) foreground_ = screenColour(code - 30);
            else if (code >= 90 && code <= 97) foreground_ = 8 + screenColour(code - 90);
            else if (code >= 40 && code <= 47) background_ = screenColour(code - 40);
            else errors_.push_back("colour code " + std::to_string(code));
        }
    }

    int columns_, rows_;
    Wrapping wrapping_;
    bool lineFeedReturns_;
    std::vector<Shown> grid_;
    int x_ = 1, y_ = 1;
    bool pending_ = false;
    bool wrap_ = true;
    bool cursorVisible_ = true;
    int foreground_ = -1, background_ = -1;
    int scrolls_ = 0, glyphs_ = 0, colourChanges_ = 0;
    std::vector<std::string> errors_;
};

}  // namespace qz::linux_host::test
