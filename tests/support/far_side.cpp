#include "support/far_side.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace qz::test {

namespace {

// Reads until the terminal has given out `total` bytes, or has stopped.
void drainTo(int master, std::size_t total, std::string& out) {
    char buffer[4096];
    while (out.size() < total) {
        pollfd watch{master, POLLIN, 0};
        if (poll(&watch, 1, 2000) <= 0) return;
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::string throughCarriageAddingConsole(const std::string& bytes) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "";
    termios settings{};
    tcgetattr(slave, &settings);
    cfmakeraw(&settings);
    settings.c_oflag |= OPOST | ONLCR;
    tcsetattr(slave, TCSANOW, &settings);
    std::string out;
    // Written in pieces and read back between them: the terminal's buffer
    // holds only a few kilobytes. Each line feed comes out as two bytes.
    std::size_t expected = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t piece = bytes.size() - at < 1024 ? bytes.size() - at : 1024;
        const ssize_t done = write(slave, bytes.data() + at, piece);
        if (done <= 0) break;
        for (std::size_t k = at; k < at + static_cast<std::size_t>(done); ++k) expected += bytes[k] == '\n' ? 2 : 1;
        at += static_cast<std::size_t>(done);
        drainTo(master, expected, out);
    }
    close(slave);
    close(master);
    return out;
}

}  // namespace qz::test
