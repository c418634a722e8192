#include "platform/linux/files/host_files.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/files/regular_file.h"

namespace qz::linux_host {

bool lengthIn32Bits(long long size, std::uint32_t& bytes) {
    if (size < 0 || size > 0xFFFFFFFFLL) return false;
    bytes = static_cast<std::uint32_t>(size);
    return true;
}

HostFiles::~HostFiles() { close(); }

bool HostFiles::open(const char* name) {
    close();
    fd_ = openRegularFile(name, failure_);
    return fd_ >= 0;
}

bool HostFiles::length(std::uint32_t& bytes) {
    struct stat status;
    if (fd_ < 0 || fstat(fd_, &status) != 0) return false;
    return lengthIn32Bits(static_cast<long long>(status.st_size), bytes);
}

// A page beyond the length is asked for, to prove that the file ends
// there: a file that reports one size and reads as another (a file under
// /proc, one that grows) is no image, and is never read further. A page,
// not a byte, because some such files refuse reads of odd sizes.
bool HostFiles::readWhole(std::uint32_t bytes) {
    constexpr std::size_t beyond = 4096;
    copy_.clear();
    next_ = 0;
    if (fd_ < 0) return false;
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(bytes) + beyond);
    std::size_t got = 0;
    while (got < copy.size()) {
        const ssize_t n = ::read(fd_, copy.data() + got, copy.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure_ = std::string("could not be read: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != bytes) {
        failure_ = got < bytes ? "ended after " + std::to_string(got) + " of its " + std::to_string(bytes) + " bytes"
                               : "holds more bytes than the " + std::to_string(bytes) + " its length gave";
        return false;
    }
    copy.resize(bytes);
    copy_ = std::move(copy);
    return true;
}

bool HostFiles::readByte(std::uint8_t& byte) {
    if (fd_ < 0 || next_ >= copy_.size()) return false;
    byte = copy_[next_++];
    return true;
}

void HostFiles::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    copy_.clear();
    next_ = 0;
}

}  // namespace qz::linux_host
