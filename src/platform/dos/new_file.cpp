#include "platform/dos/new_file.h"

#include "platform/dos/real_mode.h"

namespace qz::dos {

namespace {

constexpr std::uint32_t createFile = 0x3C00;
constexpr std::uint32_t createNewFile = 0x5B00;
constexpr std::uint32_t closeHandle = 0x3E00;
constexpr std::uint32_t writeHandle = 0x4000;
constexpr std::uint32_t normalAttributes = 0;

}  // namespace

bool NewFile::create(const char* name) { return createWith(createFile, name); }

bool NewFile::createNew(const char* name) { return createWith(createNewFile, name); }

bool NewFile::createWith(std::uint32_t function, const char* name) {
    close();
    Registers r;
    r.ax = function;
    r.cx = normalAttributes;
    r.dx = offsetOf(name);
    interrupt<0x21>(r);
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
    // Cleared even when DOS reports an error, so the destructor does not close the handle again.
    open_ = false;
    return !r.carry;
}

}  // namespace qz::dos
