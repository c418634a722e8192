#include "platform/linux/files/regular_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz::linux_host {

namespace {

constexpr const char* notOpened = ", not a regular file: it was not opened";
constexpr const char* changed = "changed while it was opened: it was not read";

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string resolved(const char* name) {
    char path[PATH_MAX];
    return realpath(name, path) != nullptr ? std::string(path) : std::string();
}

// What a file of this mode that is no regular file is, as words that
// follow "is".
std::string kindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a file of no known kind";
}

// The name's own entry when it is no link; a link's final target, by the
// target's own name, so that the open need not go through the link again.
// False with `why` set when the name is not to be opened.
bool judge(const char* name, std::string& path, struct stat& judged, std::string& why) {
    if (lstat(name, &judged) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) why = std::string("cannot be looked at: ") + std::strerror(errno);
        return false;
    }
    path = name;
    if (!S_ISLNK(judged.st_mode)) {
        if (S_ISREG(judged.st_mode)) return true;
        why = "is " + kindOfFile(judged.st_mode) + notOpened;
        return false;
    }
    struct stat target;
    if (stat(name, &target) != 0) {
        why = std::string("is a link that cannot be followed: ") + std::strerror(errno);
        return false;
    }
    path = resolved(name);
    if (!S_ISREG(target.st_mode)) {
        why = "is a link to " + kindOfFile(target.st_mode) + (path.empty() ? "" : " (" + path + ")") + notOpened;
        return false;
    }
    // The resolved name must still be the file the link led to.
    if (path.empty() || lstat(path.c_str(), &judged) != 0 || !S_ISREG(judged.st_mode) || !sameFile(judged, target)) {
        why = changed;
        return false;
    }
    return true;
}

}  // namespace

int openRegularFile(const char* name, std::string& why) {
    why.clear();
    std::string path;
    struct stat judged;
    if (!judge(name, path, judged, why)) return -1;
    // O_NOFOLLOW: a link put in the judged file's place is not followed.
    // O_NONBLOCK and O_NOCTTY: whatever was put there, the open neither
    // waits nor takes a terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP ? changed : std::string("is there but cannot be read: ") + std::strerror(errno);
        return -1;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !sameFile(opened, judged)) {
        ::close(fd);
        why = changed;
        return -1;
    }
    // Reads of a regular file behave as usual again.
    if (const int flags = fcntl(fd, F_GETFL); flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace qz::linux_host
