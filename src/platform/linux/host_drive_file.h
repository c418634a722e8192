// The file that qzinfo --drive-file writes the confirmed drive into: a new
// file, never one that is there already.
#pragma once

#include <cstddef>

#include "run/qzinfo.h"

namespace qz::linux_host {

class HostDriveFile final : public DriveFile {
public:
    HostDriveFile() = default;
    HostDriveFile(const HostDriveFile&) = delete;
    HostDriveFile& operator=(const HostDriveFile&) = delete;
    ~HostDriveFile();
    bool create(const char* name) override;
    bool writeAndClose(const char* bytes, std::size_t count) override;

private:
    int fd_ = -1;
};

}  // namespace qz::linux_host
