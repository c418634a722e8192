#include "platform/dos/files/dos_files.h"

#include "platform/dos/start/real_mode.h"

namespace qz::dos {

namespace {

constexpr std::uint32_t openForReading = 0x3D00;
constexpr std::uint32_t closeHandle = 0x3E00;
constexpr std::uint32_t readHandle = 0x3F00;
constexpr std::uint32_t seekFromStart = 0x4200;
constexpr std::uint32_t seekFromHere = 0x4201;
constexpr std::uint32_t seekFromEnd = 0x4202;

// Moves the file pointer and returns where it ends up.
bool seek(std::uint16_t handle, std::uint32_t how, std::uint32_t distance, std::uint32_t& position) {
    Registers r;
    r.ax = how;
    r.bx = handle;
    r.cx = distance >> 16;
    r.dx = distance & 0xFFFF;
    interrupt<0x21>(r);
    if (r.carry) return false;
    position = (static_cast<std::uint32_t>(low16(r.dx)) << 16) | low16(r.ax);
    return true;
}

}  // namespace

bool DosFiles::open(const char* name) {
    close();
    Registers r;
    r.ax = openForReading;
    r.dx = offsetOf(name);
    interrupt<0x21>(r);
    if (r.carry) return false;
    handle_ = low16(r.ax);
    open_ = true;
    next_ = 0;
    filled_ = 0;
    return true;
}

bool DosFiles::length(std::uint32_t& bytes) {
    if (!open_) return false;
    std::uint32_t here = 0;
    std::uint32_t end = 0;
    std::uint32_t back = 0;
    if (!seek(handle_, seekFromHere, 0, here)) return false;
    if (!seek(handle_, seekFromEnd, 0, end)) return false;
    if (!seek(handle_, seekFromStart, here, back) || back != here) return false;
    bytes = end;
    return true;
}

bool DosFiles::refill() {
    Registers r;
    r.ax = readHandle;
    r.bx = handle_;
    r.cx = bufferSize;
    r.dx = offsetOf(buffer_);
    interrupt<0x21>(r);
    next_ = 0;
    filled_ = r.carry || low16(r.ax) > bufferSize ? 0 : low16(r.ax);
    return filled_ > 0;
}

bool DosFiles::readByte(std::uint8_t& byte) {
    if (!open_) return false;
    if (next_ == filled_ && !refill()) return false;
    byte = buffer_[next_++];
    return true;
}

void DosFiles::close() {
    if (!open_) return;
    Registers r;
    r.ax = closeHandle;
    r.bx = handle_;
    interrupt<0x21>(r);
    open_ = false;
}

}  // namespace qz::dos
