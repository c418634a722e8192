#include "recording/record_header.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/utsname.h>

#include "platform/linux/files/host_files.h"
#include "run/flash/command_line.h"
#include "run/text/version.h"
#include "transfer/firmware_image.h"

namespace qz::record {

namespace {

std::string firstLineOf(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    if (file) std::getline(file, line);
    return line;
}

// "0x01018a" as sysfs writes it; false for anything else.
bool parseHex(const std::string& text, unsigned long long& value) {
    if (text.size() < 3 || text.size() > 18 || text[0] != '0' || text[1] != 'x') return false;
    if (text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) return false;
    value = std::stoull(text.substr(2), nullptr, 16);
    return true;
}

// The I/O ranges of the resource file: "START END FLAGS" a line, the I/O
// ones flagged 0x100.
std::string ioRanges(const std::filesystem::path& resource) {
    constexpr unsigned long long ioFlag = 0x100;
    std::ifstream file(resource);
    std::string start;
    std::string end;
    std::string flags;
    std::string ranges;
    while (file >> start >> end >> flags) {
        unsigned long long from = 0;
        unsigned long long to = 0;
        unsigned long long bits = 0;
        if (!parseHex(start, from) || !parseHex(end, to) || !parseHex(flags, bits)) break;
        if ((bits & ioFlag) == 0 || to < from || to > 0xFFFF) continue;
        char range[16];
        if (from == to) std::snprintf(range, sizeof range, "%llx", from);
        else std::snprintf(range, sizeof range, "%llx-%llx", from, to);
        ranges += (ranges.empty() ? "" : ",") + std::string(range);
    }
    return ranges.empty() ? "none" : ranges;
}

std::string driverOf(const std::filesystem::path& function) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(function / "driver", error);
    return error ? "none" : target.filename().string();
}

}  // namespace

void writeProgramHeader(Recorder& recorder, const std::string& program, const std::string& host, int argc,
                        const char* const* argv) {
    recorder.header("program", program + " " + programVersion + " " + host);
    std::string words;
    for (int i = 1; i < argc; ++i) words += (i > 1 ? " " : "") + std::string(argv[i]);
    recorder.header("arguments", words);
}

std::string kernelDescription() {
    utsname about{};
    if (uname(&about) != 0) return "unknown";
    return std::string(about.sysname) + " " + about.release + " " + about.version + " " + about.machine;
}

std::vector<std::string> ideControllers(const std::string& devicesDir) {
    constexpr unsigned long long ideClass = 0x0101;
    std::vector<std::string> lines;
    std::error_code error;
    const std::filesystem::directory_iterator end;
    for (std::filesystem::directory_iterator it(devicesDir, error); !error && it != end; it.increment(error)) {
        unsigned long long code = 0;
        if (!parseHex(firstLineOf(it->path() / "class"), code) || (code >> 8) != ideClass) continue;
        char classPart[40];
        std::snprintf(classPart, sizeof classPart, " class %04llx interface %02llx", code >> 8, code & 0xFF);
        lines.push_back(it->path().filename().string() + classPart + " ports " + ioRanges(it->path() / "resource") +
                        " driver " + driverOf(it->path()));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

void writeImageHeader(Recorder& recorder, int argc, const char* const* argv) {
    const std::string image = imageDescription(argc, argv);
    if (!image.empty()) recorder.header("image", image);
}

std::string imageDescription(int argc, const char* const* argv) {
    if (argc != 2) return "";
    std::string name;
    for (const char* c = argv[1]; *c != '\0'; ++c) name += (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 32) : *c;
    if (name.empty() || name.size() > static_cast<std::size_t>(fileName::longestArgument)) return "";
    name += ".QZF";
    linux_host::HostFiles files;
    std::uint32_t size = 0;
    if (!files.open(name.c_str()) || !files.length(size)) return name + " cannot be opened";
    if (size != image::fileLength) return name + " " + std::to_string(size);
    if (!files.readWhole(size)) return name + " cannot be read";
    // The checksum code as the flasher computes it while it sends the block.
    FirmwareImage firmware{files};
    ImageStream stream = beginImageStream(firmware);
    for (std::uint16_t word = 0; word < image::payloadWords; ++word) nextPayloadWord(stream);
    finishImageStream(stream);
    char code[8];
    std::snprintf(code, sizeof code, "%04x", static_cast<unsigned>(firmware.checksumCode));
    return name + " " + std::to_string(size) + " " + code;
}

}  // namespace qz::record
