// Fuzz target: the command-line checks with arbitrary argument lists (any
// count, any bytes, any length), a file that exists or not, and any length
// the file system may report, a whole read that fails or not, with the
// operator's cursor anywhere and standard output on the console or
// redirected. The exit code, the name asked for, the message bytes and the
// screen must be exactly those that the checks call for, and the file must
// be read whole only after its length passed, and never byte by byte.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "run/flash/command_line.h"
#include "sim/console/captured_output.h"
#include "sim/console/memory_screen.h"
#include "support/hostile_screen_model.h"

namespace qz::fuzz {

namespace {

constexpr std::uint32_t requiredLength = 61440;
const std::string usage = "USAGE : QZLOAD [QZF file name with no extension]\n\r";

class FuzzFiles final : public Files {
public:
    bool exists = false;
    bool lengthKnown = true;
    std::uint32_t reportedLength = 0;
    bool readsWhole = true;
    std::vector<std::string> opened;
    int reads = 0;
    int wholeReads = 0;
    bool open_ = false;

    bool open(const char* name) override {
        opened.emplace_back(name);
        open_ = exists;
        return exists;
    }
    bool isOpen() override { return open_; }
    bool length(std::uint32_t& bytes) override {
        if (!open_ || !lengthKnown) return false;
        bytes = reportedLength;
        return true;
    }
    bool readWhole(std::uint32_t bytes) override {
        ++wholeReads;
        return open_ && bytes == requiredLength && readsWhole;
    }
    bool readByte(std::uint8_t&) override {
        ++reads;
        return false;
    }
    void close() override { open_ = false; }
};

std::uint32_t lengthFor(Input& in, std::uint8_t mode) {
    switch (mode % 4) {
    case 0:
        return requiredLength;
    case 1:
        return in.dword();
    case 2:  // a near miss
        return requiredLength + static_cast<std::uint32_t>(static_cast<std::int8_t>(in.byte()));
    default:  // agrees with 61440 in its low 16 bits
        return requiredLength + (static_cast<std::uint32_t>(in.byte()) << 16);
    }
}

struct Expected {
    int code;
    std::string name;  // empty when nothing may be opened
    std::string text;  // written to standard output, before line-end translation
};

Expected expect(const std::vector<std::string>& arguments, const FuzzFiles& files) {
    if (arguments.size() > 1) return {1, "", "\nERROR : too many parameters\n\r" + usage};
    if (arguments.empty()) return {2, "", "\nERROR : QZF file not specified\n\r" + usage};
    const std::string& argument = arguments[0];
    if (argument.size() > 8) return {3, "", "\nERROR : too long file name specified\n\r" + usage};
    std::string name;
    for (char c : argument) name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    name += ".QZF";
    if (!files.exists) return {4, name, "\n" + name + " File Open Error !\n\r"};
    if (!files.lengthKnown || files.reportedLength != requiredLength)
        return {1, name, "\n Error, File Size should be 61440 byte.\n\r"};
    if (!files.readsWhole) return {4, name, "\n" + name + " File Open Error !\n\r"};
    return {0, name, ""};
}

}  // namespace

std::string commandLineCase(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t flags = in.byte();
    FuzzFiles files;
    files.exists = (flags & 1) != 0;
    files.lengthKnown = (flags & 2) == 0;
    files.readsWhole = (flags & 0x20) == 0;
    files.reportedLength = lengthFor(in, static_cast<std::uint8_t>(flags >> 3));
    const bool redirected = (flags & 4) != 0;

    sim::MemoryScreenSetup setup;
    setup.fill = Cell{' ', in.byte()};
    setup.cursorX = in.position();
    setup.cursorY = in.position();
    sim::MemoryScreen screen(setup);
    sim::CapturedOutput output(!redirected);
    Console console = makeConsole(screen, output);
    test::ScreenModel model(setup.columns, setup.rows, setup.fill, setup.cursorX, setup.cursorY);

    // The process hands over zero-ended words; a zero byte ends one early.
    std::vector<std::string> arguments;
    const int count = in.byte() % 5;
    for (int i = 0; i < count; ++i) arguments.push_back(in.bytes(12).c_str());
    std::vector<const char*> argv{"QZLOAD"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    char name[fileName::bufferSize];
    std::memset(name, 0x5A, sizeof name);
    const int code = checkCommandLine(static_cast<int>(arguments.size()) + 1, argv.data(), console, files, name);
    const Expected want = expect(arguments, files);

    char line[160];
    if (code != want.code) {
        std::snprintf(line, sizeof line, "exit code %d, expected %d", code, want.code);
        return line;
    }
    if (want.name.empty() ? !files.opened.empty()
                          : (files.opened.size() != 1 || files.opened[0] != want.name))
        return "the file asked for is not the built name " + want.name;
    if (!want.name.empty() && (std::memchr(name, 0, sizeof name) == nullptr || want.name != name))
        return "the name buffer does not hold the built name " + want.name;
    if (files.reads != 0) return "the file was read before the download";
    const bool lengthPassed = want.code == 0 || (want.code == 4 && files.exists);
    if (files.wholeReads != (lengthPassed ? 1 : 0)) return "the file was read whole against its checks";
    // Once opened, the file stays open after every check: the end closes it.
    if (files.isOpen() != (files.exists && !want.name.empty()))
        return "the file is left open or closed against the checks";
    if (redirected) {
        if (output.bytes() != textMode(want.text)) return "redirected output differs: " + output.bytes();
    } else {
        for (char c : want.text) model.putStandard(static_cast<std::uint8_t>(c));
    }
    if (!output.writtenToConsole().empty()) return "bytes sent to the console's file";
    if (!screen.refusedAccesses().empty()) return "access outside the screen: " + screen.refusedAccesses().front();
    const std::string cells = test::compareScreen(screen, model);
    if (!cells.empty()) return "screen: " + cells;
    if (console.attribute != model.attribute()) return "the checks changed the current attribute";
    return "";
}

}  // namespace qz::fuzz

#ifndef QZ_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = qz::fuzz::commandLineCase(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "command_line: %s\n", failure.c_str());
        __builtin_trap();
    }
    return 0;
}
#endif
