// The faults the QZ drive model can be told to show, by name, so that the
// simulator's command line can list and parse them and a test can ask for
// one. Each fault changes one moment of the drive's behaviour.
#pragma once

#include <cstdint>

namespace qz::sim {

enum class Fault : std::uint8_t {
    none,
    start1,           // never idle before the download command
    start2,           // no data request after the download command
    communication,    // byte count other than 0xD000 after the download command
    chksum,           // error 0x11 as if the sum word differed
    erasing,          // error 0x22 at the end of erasing
    writing,          // error 0x33 at the end of writing
    verify,           // error 0x44 at the end of verifying
    system,           // error 0x66 before erasing
    unknownCode,      // error 0x55, a code outside the drive's table
    timeout,          // the flash update never completes
    identify,         // busy until an identification that never comes
    identifyDrqDrop,  // DRQ drops during the first identification
    verifyIdentify,   // identification aborted after the update
    slowReset,        // the reset signature appears only after ~995 ms
    lateErrorMarker,  // 0x88 on the first reading of byte count high only
};

struct FaultInfo {
    Fault fault;
    const char* name;
    const char* description;
};

extern const FaultInfo faultTable[];
extern const std::uint8_t faultCount;

// False when no fault has that name ("none" names Fault::none).
bool parseFault(const char* name, Fault& fault);
const char* faultName(Fault fault);

}  // namespace qz::sim
