#include "platform/linux/terminal/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/linux/terminal/descriptor_write.h"

namespace qz::linux_host {

namespace {

// What a signal handler needs to put the terminal back. Filled in by the
// running program with signals blocked, read by the handler as it is.
struct RestoreRecord {
    int fd = -1;
    bool haveSettings = false;
    struct termios settings;
    char bytes[96];
    std::size_t count = 0;
    volatile sig_atomic_t pending = 0;  // something to restore
};

RestoreRecord record;

// Keeps the handler out while the record changes.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_;
};

void restoreRecord() {
    if (!record.pending) return;
    record.pending = 0;
    if (record.fd < 0) return;
    writeAllTo(record.fd, record.bytes, record.count);
    if (record.haveSettings) tcsetattr(record.fd, TCSANOW, &record.settings);
}

}  // namespace

Terminal::Terminal() {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    SignalsBlocked blocked;
    record = RestoreRecord{};
    record.fd = fd_;
}

Terminal::~Terminal() {
    restore();
    SignalsBlocked blocked;
    record.fd = -1;
    if (fd_ >= 0) ::close(fd_);
}

// /dev/tty itself is a device of its own to fstat; a terminal is ours when
// it belongs to our session, and a session has one controlling terminal.
bool Terminal::isSameDevice(int otherFd) const {
    if (fd_ < 0 || !isatty(otherFd)) return false;
    const pid_t session = tcgetsid(otherFd);
    return session >= 0 && session == getsid(0);
}

void Terminal::enterRaw() {
    if (fd_ < 0 || raw_) return;
    struct termios saved;
    if (tcgetattr(fd_, &saved) != 0) return;
    struct termios settings = saved;
    settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    {
        SignalsBlocked blocked;
        record.settings = saved;
        record.haveSettings = true;
        record.pending = 1;
    }
    tcsetattr(fd_, TCSANOW, &settings);
    raw_ = true;
}

TerminalSize Terminal::size() const {
    struct winsize window;
    if (fd_ < 0 || ioctl(fd_, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0)
        return {80, 25};
    return {window.ws_col, window.ws_row};
}

bool Terminal::writeAll(const char* bytes, std::size_t count) {
    return fd_ >= 0 && writeAllTo(fd_, bytes, count);
}

void Terminal::setRestoreBytes(const char* bytes, std::size_t count) {
    SignalsBlocked blocked;
    if (count > sizeof record.bytes) count = sizeof record.bytes;
    std::memcpy(record.bytes, bytes, count);
    record.count = count;
    record.pending = 1;
}

void Terminal::restore() {
    SignalsBlocked blocked;
    restoreRecord();
    raw_ = false;
}

void restoreTerminalFromSignal() {
    restoreRecord();
}

}  // namespace qz::linux_host
