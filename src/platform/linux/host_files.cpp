#include "platform/linux/host_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz::linux_host {

bool lengthIn32Bits(long long size, std::uint32_t& bytes) {
    if (size < 0 || size > 0xFFFFFFFFLL) return false;
    bytes = static_cast<std::uint32_t>(size);
    return true;
}

HostFiles::~HostFiles() { close(); }

// O_NONBLOCK keeps the open of a pipe with no writer from waiting forever;
// it is taken off again so that reads of ordinary files behave as usual.
// A directory opens on Linux but is no file of bytes, so it is refused.
bool HostFiles::open(const char* name) {
    close();
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return false;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && S_ISREG(status.st_mode)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    next_ = filled_ = 0;
    return true;
}

bool HostFiles::length(std::uint32_t& bytes) {
    struct stat status;
    if (fd_ < 0 || fstat(fd_, &status) != 0) return false;
    return lengthIn32Bits(static_cast<long long>(status.st_size), bytes);
}

bool HostFiles::readByte(std::uint8_t& byte) {
    if (next_ == filled_ && !refill()) return false;
    byte = buffer_[next_++];
    return true;
}

bool HostFiles::refill() {
    if (fd_ < 0) return false;
    ssize_t got;
    do {
        got = ::read(fd_, buffer_, bufferSize);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    next_ = 0;
    filled_ = static_cast<std::size_t>(got);
    return true;
}

void HostFiles::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    next_ = filled_ = 0;
}

}  // namespace qz::linux_host
