// The image file through DOS handles, read through a small buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace qz::dos {

class DosFiles final : public Files {
public:
    DosFiles() = default;
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;
    ~DosFiles() { close(); }

    // Read only; a file already open is closed first.
    bool open(const char* name) override;
    bool isOpen() override { return open_; }
    // By seeking to the end and back to where reading stood.
    bool length(std::uint32_t& bytes) override;
    // A copy of the image has no room in the program's one segment beside
    // the code and the stack, so DOS reads the file as the data phase goes;
    // a read that fails there spoils the sum word and the drive refuses
    // the block (firmware_image.h).
    bool readWhole(std::uint32_t) override { return true; }
    // False at the end of the file and on a read error, which the
    // critical-error handler turns into a failed call.
    bool readByte(std::uint8_t& byte) override;
    void close() override;

private:
    bool refill();

    static constexpr std::size_t bufferSize = 512;
    bool open_ = false;
    std::uint16_t handle_ = 0;
    std::uint8_t buffer_[bufferSize];
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
};

}  // namespace qz::dos
