#include "platform/dos/files/dos_output.h"

#include "platform/dos/start/real_mode.h"

namespace qz::dos {

namespace {

// Device information word of a handle.
constexpr std::uint16_t isDevice = 0x0080;
constexpr std::uint16_t isConsoleOutput = 0x0002;

}  // namespace

DosOutput::DosOutput(std::uint16_t handle) : handle_(handle) {
    Registers r;
    r.ax = 0x4400;
    r.bx = handle_;
    interrupt<0x21>(r);
    const std::uint16_t info = low16(r.dx);
    console_ = !r.carry && (info & isDevice) && (info & isConsoleOutput);
}

void DosOutput::write(const char* bytes, std::size_t count) {
    while (count > 0) {
        Registers r;
        r.ax = 0x4000;
        r.bx = handle_;
        r.cx = count;
        r.dx = offsetOf(bytes);
        interrupt<0x21>(r);
        const std::size_t written = low16(r.ax);
        if (r.carry || written == 0 || written > count) return;
        bytes += written;
        count -= written;
    }
}

}  // namespace qz::dos
