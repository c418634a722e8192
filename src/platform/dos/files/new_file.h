// A file that the program creates (or empties) and writes through DOS.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::dos {

class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() { close(); }

    // False when DOS cannot create it (bad name, full directory, no disk,
    // read-only). With keepExisting, a file already there is left as it is
    // and existed() tells so.
    bool create(const char* name, bool keepExisting = false);
    bool existed() const { return existed_; }
    bool isOpen() const { return open_; }
    std::uint16_t handle() const { return handle_; }
    // False unless every byte went out (a full disk takes fewer).
    bool write(const void* bytes, std::size_t count);
    // False when DOS could not close it; its last data may be lost.
    bool close();
    // Makes the file end after `size` bytes (its last whole line after a
    // write that the disk took only in part).
    bool cutTo(std::uint32_t size);
    // Closes the file and deletes it: only for a file this one created new.
    bool remove(const char* name);

private:
    bool open_ = false;
    bool existed_ = false;
    std::uint16_t handle_ = 0;
};

}  // namespace qz::dos
