// qzinfo's look at the PCI IDE controllers: every controller it saw, each
// channel's verdict, and where the flasher finds no legacy drive, the
// devices on the native channels, probed and identified as on the legacy
// positions.
#pragma once

#include "drive/identification.h"
#include "drive/native_channels.h"
#include "platform/platform.h"
#include "run/report/qzinfo_position.h"

namespace qz {

struct NativeReport {
    PciIdeSurvey survey;
    bool legacyAnswered = false;  // the flasher takes a legacy position: no native channel is probed
    bool stopped = false;         // a drive did not identify itself: nothing more was written
    PositionReport positions[PciIdeSurvey::maxControllers][2][2];  // controller, channel, master/slave
    // The position the flasher takes, when it takes a native one. All of
    // the report starts as zero bytes, which the DOS build clears rather
    // than copies from an image of the same size.
    bool taken = false;
    int takenController = 0;
    std::uint8_t takenChannel = 0;
    std::uint8_t takenSlave = 0;
};

// Reads the PCI configuration; when the legacy positions gave no answer,
// probes each probeable channel's master and slave and identifies each
// device that answers, until one does not identify itself.
void lookAtNativeChannels(PciConfiguration& pci, Ports& ports, Clock& clock, bool legacyAnswered,
                          NativeReport& report);

// The controllers and their channels, a line each, and the native
// positions that were probed. Nothing when the machine has no PCI
// configuration mechanism.
void writeNativeReport(StandardOutput& out, const NativeReport& report);

// True when the flasher takes a native position.
bool nativeTaken(const NativeReport& report);
// Whether the position the flasher takes identified itself.
bool nativeTakenIdentified(const NativeReport& report);
// "QZLOAD takes 00:05.0 PRI MASTER and shows model ...", for that position.
void writeNativeFlasherLine(StandardOutput& out, const NativeReport& report);

// Where the position the flasher takes sits, and what it said of itself.
ProbePosition nativeTakenPosition(const NativeReport& report);
const DriveIdentity& nativeTakenIdentity(const NativeReport& report);

// More than one packet device answered on the native channels.
bool nativeSeveralAnswer(const NativeReport& report);
// Which ones, and that nothing is flashed for want of a sure choice.
void writeNativeOthersAnswer(StandardOutput& out, const NativeReport& report);
// The question that names the native drive the flasher takes; no line end.
void writeNativeQuestion(StandardOutput& out, const NativeReport& report);

}  // namespace qz
