// Every wait of the program, its limit in polls and its pause. The scaled
// limits are computed from the drive state's timeoutBase where they are
// used, in 32-bit unsigned arithmetic.
#pragma once

#include <cstdint>

#include "drive/drive_state.h"

namespace qz {

namespace waitLimit {
constexpr std::uint32_t probeReads = 100;        // per position, fixed
constexpr std::uint32_t downloadIdle = 5000;     // fixed: does not follow timeoutBase
constexpr std::uint32_t dataRequest = 10000;     // fixed
constexpr std::uint32_t identify(const DriveState& d) { return 10u * d.timeoutBase; }
constexpr std::uint32_t handshake(const DriveState& d) { return d.timeoutBase; }
constexpr std::uint32_t completion(const DriveState& d) { return d.timeoutBase >> 2; }
}  // namespace waitLimit

namespace pauseMs {
constexpr std::uint32_t probe = 10;            // before each probe read
constexpr std::uint32_t poll = 1;              // after each counted-poll read
constexpr std::uint32_t completion = 100;      // before each completion read
constexpr std::uint32_t afterCompletion = 10;  // before the download returns success
constexpr std::uint32_t beforeVerify = 50;     // between download and re-identification
}  // namespace pauseMs

}  // namespace qz
