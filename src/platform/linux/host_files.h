// The host's own files, read as raw bytes through a small buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace qz::linux_host {

// The length the program sees is 32 bits wide; a size that does not fit, or
// a negative one, is no length at all rather than its low bits.
bool lengthIn32Bits(long long size, std::uint32_t& bytes);

class HostFiles : public Files {
public:
    HostFiles() = default;
    HostFiles(const HostFiles&) = delete;
    HostFiles& operator=(const HostFiles&) = delete;
    ~HostFiles();

    bool open(const char* name) override;
    bool isOpen() override { return fd_ >= 0; }
    bool length(std::uint32_t& bytes) override;
    bool readByte(std::uint8_t& byte) override;
    void close() override;

private:
    bool refill();

    static constexpr std::size_t bufferSize = 4096;
    int fd_ = -1;
    std::uint8_t buffer_[bufferSize];
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
};

}  // namespace qz::linux_host
