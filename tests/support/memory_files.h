// An in-memory Files for the tests: named files with their bytes, a length
// that can be made to differ from the bytes, and reads that fail on cue.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qz::test {

struct MemoryFile {
    MemoryFile(std::vector<std::uint8_t> contents = {}) : bytes(std::move(contents)) {}

    std::vector<std::uint8_t> bytes;
    std::optional<std::uint32_t> reportedLength;  // the file system's answer, if not the size
    bool lengthUnknown = false;
    std::optional<std::size_t> failAt;            // the read of this byte fails, and all after it
};

class MemoryFiles : public Files {
public:
    std::map<std::string, MemoryFile> files;
    std::vector<std::string> opened;  // every name asked for, in order
    int closes = 0;
    int wholeReads = 0;
    // As Linux and the simulator: readWhole copies the file, and fails
    // where the file does not read as exactly the length asked for. Off, as
    // DOS: the file is read as it goes.
    bool copiesWhole = false;

    bool open(const char* name) override;
    bool isOpen() override { return current_ != nullptr; }
    bool length(std::uint32_t& bytes) override;
    bool readWhole(std::uint32_t bytes) override;
    bool readByte(std::uint8_t& byte) override;
    void close() override;

    std::size_t position() const { return position_; }

private:
    MemoryFile* current_ = nullptr;
    std::optional<std::vector<std::uint8_t>> copy_;
    std::size_t position_ = 0;
};

// Image contents used across the tests.
std::vector<std::uint8_t> imageOf(std::uint8_t fill);
std::vector<std::uint8_t> countingImage();  // byte i is i modulo 256

}  // namespace qz::test
