/*
 * Creates a recording file, writes it in one call and closes it, with the descriptor at -1
 * whenever none is held.
 */
#include "platform/linux/host_drive_file.h"

#include <unistd.h>

#include <string>

#include "platform/linux/terminal/descriptor_write.h"
#include "recording/run_recording.h"

namespace qz::linux_host {

HostDriveFile::~HostDriveFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool HostDriveFile::create(const char* name) {
    std::string why;  // qzinfo says what it could not do itself
    fd_ = record::createRecordingFile(name, why);
    return fd_ >= 0;
}

bool HostDriveFile::writeAndClose(const char* bytes, std::size_t count) {
    if (fd_ < 0) return false;
    const bool written = writeAllTo(fd_, bytes, count);
    // Closed even after a failed write; the result counts because close can report a late write
    // error.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return written && closed;
}

}  // namespace qz::linux_host
