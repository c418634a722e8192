// The fuzzer's bytes, taken from the front as the harness needs them. Past
// the end every byte reads as `fill`, so that any input is a whole case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qz::fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size, std::uint8_t fill = 0)
        : data_(data), size_(size), fill_(fill) {}

    bool empty() const { return at_ >= size_; }
    std::size_t left() const { return empty() ? 0 : size_ - at_; }
    std::uint8_t byte() { return empty() ? fill_ : data_[at_++]; }
    std::uint16_t word() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }
    std::uint32_t dword() {
        const std::uint32_t low = word();
        return low | (static_cast<std::uint32_t>(word()) << 16);
    }
    // A signed position: most near the screen, some far outside it.
    int position() { return static_cast<int>(static_cast<std::int8_t>(byte())); }
    // Up to `longest` bytes, the count taken first.
    std::string bytes(std::size_t longest) {
        std::size_t count = byte() % (longest + 1);
        std::string out;
        while (count-- > 0 && !empty()) out += static_cast<char>(byte());
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::uint8_t fill_;
    std::size_t at_ = 0;
};

// Standard output in text mode: each line feed goes out as CR LF.
inline std::string textMode(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace qz::fuzz
