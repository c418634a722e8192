/*
 * Holds the table of faults a simulated drive can be given and looks it up in both directions.
 * parseFault turns a name into a Fault, and faultName turns a Fault back into its name. Both scan
 * the table from the top and take the first match, so one row serves both.
 */
#include "sim/faults/faults.h"

#include "run/text/plain_text.h"

namespace qz::sim {

const FaultInfo faultTable[] = {
    {Fault::none, "none", "the drive works as it should"},
    {Fault::start1, "start1", "BSY stays set after the first identification: never idle for the download command"},
    {Fault::start2, "start2", "the download command is taken but no data request follows (BSY stays)"},
    {Fault::communication, "communication", "after the download command the byte count shows 0x8000, not 0xd000"},
    {Fault::chksum, "chksum", "error 0x11 after the data, as if the sum word differed"},
    {Fault::erasing, "erasing", "error 0x22 at the end of erasing"},
    {Fault::writing, "writing", "error 0x33 at the end of writing"},
    {Fault::verify, "verify", "error 0x44 at the end of verifying"},
    {Fault::system, "system", "error 0x66 before erasing starts"},
    {Fault::unknownCode, "unknown-code", "error 0x55, a code the program does not know"},
    {Fault::timeout, "timeout", "the flash update never completes"},
    {Fault::identify, "identify", "BSY stays set until an identification has succeeded: the first one never starts"},
    {Fault::identifyDrqDrop, "identify-drq-drop", "DRQ drops during the first identification after --drq-drop bytes (300)"},
    {Fault::verifyIdentify, "verify-identify", "after the update the drive aborts IDENTIFY PACKET DEVICE"},
    {Fault::slowReset, "slow-reset", "DEVICE RESET takes 995 ms: the probe sees the signature on its 100th read"},
    {Fault::lateErrorMarker, "late-error-marker", "error 0x33 whose 0x88 marker is gone on the second reading of byte count high"},
};

// Derived from the array, so an added row is counted by itself; the 8-bit type limits the table to
// 255 rows.
const std::uint8_t faultCount = sizeof(faultTable) / sizeof(faultTable[0]);

bool parseFault(const char* name, Fault& fault) {
    for (std::uint8_t i = 0; i < faultCount; ++i) {
        if (sameText(faultTable[i].name, name)) {
            fault = faultTable[i].fault;
            return true;
        }
    }
    // fault keeps its old value here, so a caller must look at the result before using it.
    return false;
}

const char* faultName(Fault fault) {
    for (std::uint8_t i = 0; i < faultCount; ++i) {
        if (faultTable[i].fault == fault) return faultTable[i].name;
    }
    // A value without a row gives this text instead of null, so the result is still a valid
    // string.
    return "?";
}

}  // namespace qz::sim
