// The host's own files. The one the program reads is judged before it is
// opened (regular_file.h) and, once its length is checked, read whole into
// memory: the bytes sent are the bytes checked, whatever happens to the
// file on disk during the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

    // Only a regular file, or a link to one.
    bool open(const char* name) override;
    bool isOpen() override { return fd_ >= 0; }
    // The length the file system reports for the open file.
    bool length(std::uint32_t& bytes) override;
    bool readWhole(std::uint32_t bytes) override;
    // From the copy; false before readWhole has taken it.
    bool readByte(std::uint8_t& byte) override;
    void close() override;

    // Why the last open or whole read failed, as the words that follow the
    // file's name on a line; "" when there was no file by that name or
    // nothing failed. Kept after close().
    const std::string& failure() const { return failure_; }

private:
    int fd_ = -1;
    std::vector<std::uint8_t> copy_;
    std::size_t next_ = 0;
    std::string failure_;
};

}  // namespace qz::linux_host
