// qzsim's command line: GNU-style long options (`--opt VALUE` or
// `--opt=VALUE`, unique prefixes accepted), in any order with the words
// that go to the program, `--` ending the options.
//
// Shared by the Linux qzsim and the DOS QZSIM.COM, so it builds
// freestanding: no heap, no library calls. Everything a bad command line
// can do is found here, before anything runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/faults/faults.h"
#include "sim/machine.h"
#include "tools/qzsim/pci_options.h"

namespace qz::qzsim {

// The exit code of a command line qzsim cannot make sense of.
inline constexpr int usageExitCode = 64;

inline constexpr std::uint8_t maxArguments = 8;
inline constexpr std::uint8_t maxDevices = sim::positionCount;
inline constexpr std::uint8_t maxPciIde = sim::maxPciControllers;
inline constexpr std::size_t messageSize = 192;

// What the command line asks for.
enum class Request : std::uint8_t { run, help, version, makeImage, bad };

struct ExtraDevice {
    sim::Position position;
    sim::DeviceKind kind;  // cdrom or disk
};

struct Options {
    Request request = Request::run;

    // The QZ drive and the other devices on the bus.
    sim::Position drive = sim::Position::primaryMaster;
    bool bootLoader = false;
    bool noDrive = false;
    sim::Fault fault = sim::Fault::none;
    bool flashGiven = false;
    std::uint32_t flashMs = 0;
    bool drqDropGiven = false;
    std::uint16_t drqDropBytes = 0;
    const char* model = nullptr;        // null: the drive model's own
    const char* oldRevision = nullptr;  // before flashing; null: the drive model's own
    const char* revision = nullptr;     // 4 characters; null: the image's own
    ExtraDevice devices[maxDevices] = {};
    std::uint8_t deviceCount = 0;
    // PCI IDE controllers and their devices; the QZ drive on one of them
    // when qzOnPci.
    PciIdeOption pciIde[maxPciIde] = {};
    std::uint8_t pciIdeCount = 0;
    bool qzOnPci = false;

    // Time and keys.
    std::uint32_t speedThousandths = 1000;  // real time runs at this / 1000
    bool speedGiven = false;
    bool instant = false;
    bool escGiven = false;
    std::uint32_t escAtMs = 0;
    bool enterGiven = false;
    std::uint32_t enterAtMs = 0;
    bool headless = false;  // no live screen, no terminal keyboard
    bool info = false;      // qzinfo instead of the flasher
    bool confirm = false;   // --info: qzinfo asks its question, as with /C

    // The console and the files written at exit.
    std::uint8_t startAttribute = 0x07;
    const char* redirect = nullptr;
    const char* screenFile = nullptr;
    const char* attributesFile = nullptr;
    const char* videoFile = nullptr;
    const char* traceFile = nullptr;
    const char* statsFile = nullptr;  // figures for the benchmark
    const char* recordFile = nullptr;  // --record: a new file
    const char* replayFile = nullptr;  // --replay: the recording played back

    // --make-image: the name as given, and whether an existing file is
    // written over.
    const char* makeImage = nullptr;
    bool force = false;

    // The program's own arguments, in order.
    const char* arguments[maxArguments] = {};
    std::uint8_t argumentCount = 0;

    // Why the command line is bad (request bad), zero-terminated.
    char message[messageSize] = {};
};

// argv[0] is qzsim's own name. Fills `options` and returns its request.
Request parseOptions(int argc, const char* const* argv, Options& options);

// The revision --make-image writes when --revision is not given.
inline constexpr const char* defaultImageRevision = "2.00";

// NAME upper-cased and ".QZF" appended, the way the program builds the file
// name it opens: only a-z change. Needs room for 8 characters, the
// extension and the zero byte.
inline constexpr std::size_t imageNameSize = 13;
void buildImageName(const char* name, char (&out)[imageNameSize]);

// Where help and messages go: standard output, standard error, the DOS
// console.
class TextOut {
public:
    virtual void write(const char* text, std::size_t count) = 0;

protected:
    ~TextOut() = default;
};

void writeText(TextOut& out, const char* text);
// The synopsis and a pointer to --help (after a bad command line).
void writeUsage(TextOut& out);
// Everything: synopsis, every option the build takes, every fault.
enum class HelpFor { host, dos };
void writeHelp(TextOut& out, HelpFor build = HelpFor::host);
void writeVersion(TextOut& out);

}  // namespace qz::qzsim
