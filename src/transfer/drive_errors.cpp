/*
 * Looks an error code up in a small constant table and falls back to one general message, so the
 * caller gets a string literal it must not free, never null.
 */
#include "transfer/drive_errors.h"

namespace qz {

namespace {

struct DriveError {
    std::uint8_t code;
    const char* message;
};

constexpr DriveError driveErrors[] = {
    {0x11, "chksum  error"},
    {0x22, "erasing  error"},
    {0x33, "writing  error"},
    {0x44, "verify  error"},
    {0x66, "system   error"},
};

constexpr const char* unknownError = "something is wrong";

}  // namespace

const char* driveErrorMessage(std::uint8_t code) {
    for (const DriveError& error : driveErrors)
        if (error.code == code) return error.message;
    return unknownError;
}

}  // namespace qz
