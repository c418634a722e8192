#include "platform/dos/files/new_file.h"

#include "platform/dos/start/real_mode.h"

namespace qz::dos {

namespace {

constexpr std::uint32_t createFile = 0x3C00;
constexpr std::uint32_t createNewFile = 0x5B00;  // DOS 3: fails when the file is there
constexpr std::uint32_t fileExists = 0x50;
constexpr std::uint32_t closeHandle = 0x3E00;
constexpr std::uint32_t writeHandle = 0x4000;
constexpr std::uint32_t deleteFile = 0x4100;
constexpr std::uint32_t seekFromStart = 0x4200;
constexpr std::uint32_t normalAttributes = 0;
const char bytesNone[1] = {};

}  // namespace

bool NewFile::create(const char* name, bool keepExisting) {
    close();
    Registers r;
    r.ax = keepExisting ? createNewFile : createFile;
    r.cx = normalAttributes;
    r.dx = offsetOf(name);
    interrupt<0x21>(r);
    existed_ = r.carry && keepExisting && low16(r.ax) == fileExists;
    if (r.carry) return false;
    handle_ = low16(r.ax);
    open_ = true;
    return true;
}

bool NewFile::write(const void* bytes, std::size_t count) {
    if (!open_) return false;
    Registers r;
    r.ax = writeHandle;
    r.bx = handle_;
    r.cx = count;
    r.dx = offsetOf(bytes);
    interrupt<0x21>(r);
    return !r.carry && low16(r.ax) == count;
}

bool NewFile::close() {
    if (!open_) return true;
    Registers r;
    r.ax = closeHandle;
    r.bx = handle_;
    interrupt<0x21>(r);
    open_ = false;
    return !r.carry;
}

// A write of no bytes ends the file where the file pointer stands. The
// seek is the image reader's own again: sharing it would move code in
// QZLOAD.COM, which has no use for it.
bool NewFile::cutTo(std::uint32_t size) {
    if (!open_) return false;
    Registers r;
    r.ax = seekFromStart;
    r.bx = handle_;
    r.cx = size >> 16;
    r.dx = size & 0xFFFFu;
    interrupt<0x21>(r);
    return !r.carry && write(bytesNone, 0);
}

bool NewFile::remove(const char* name) {
    close();
    Registers r;
    r.ax = deleteFile;
    r.dx = offsetOf(name);
    interrupt<0x21>(r);
    return !r.carry;
}

}  // namespace qz::dos
