// What a recording's header says about the machine and the run: the
// program, the kernel, the PCI IDE controllers, the image (its name, size
// and checksum code, never its bytes) and the program's words. Shared by
// qzload, qzinfo and qzsim.
#pragma once

#include <string>
#include <vector>

#include "recording/recorder.h"

namespace qz::record {

// "program" and "arguments": the program's name, version and the words it
// takes ("linux", "dos", then "simulated" when qzsim made the recording),
// and its words after its name.
void writeProgramHeader(Recorder& recorder, const std::string& program, const std::string& host, int argc,
                        const char* const* argv);

// "kernel": the running kernel's name, release, version and machine.
std::string kernelDescription();

// One "controller" line's rest for each PCI IDE controller (class 01 01)
// under devicesDir (as /sys/bus/pci/devices), in address order:
//
//     0000:00:01.1 class 0101 interface 80 ports 1f0-1f7,3f6,170-177,376,c000-c00f driver ata_piix
//
// The ports are the function's I/O ranges from its resource file; "none"
// when it has none or no driver is bound. A tree that cannot be read gives
// none.
std::vector<std::string> ideControllers(const std::string& devicesDir);

// "image": NAME SIZE CODE for the image the flasher would open for the
// argument (NAME as the flasher builds it, CODE its checksum code in four
// hex digits), "NAME cannot be opened", or "NAME SIZE" for a file of the
// wrong length. Nothing when the argument is not one the flasher takes.
void writeImageHeader(Recorder& recorder, int argc, const char* const* argv);
// The same line's rest; empty for no line.
std::string imageDescription(int argc, const char* const* argv);

}  // namespace qz::record
