/*
 * Answers port reads from the script and records each access in one log, in order and stamped with
 * the counting clock's time. The query methods search that log, while the per-port counters are
 * kept separately.
 */
#include "support/scripted_ports.h"

#include <cstdio>

namespace qz::test {

std::uint16_t ScriptedPorts::read(std::uint16_t port, int width) {
    // Counted before the script is asked, so the first read is number 1. Byte and word reads of a
    // port share the count.
    const std::uint16_t value = script(port, ++reads_[port]);
    // The log holds what the caller receives: a scripted 0x1234 read as a byte is logged as 0x34.
    const std::uint16_t shown = width == 8 ? (value & 0xFF) : value;
    log.push_back({clock_.now, false, width, port, shown});
    return shown;
}

std::uint8_t ScriptedPorts::in8(std::uint16_t port) { return static_cast<std::uint8_t>(read(port, 8)); }
std::uint16_t ScriptedPorts::in16(std::uint16_t port) { return read(port, 16); }

void ScriptedPorts::out8(std::uint16_t port, std::uint8_t value) {
    ++writes_[port];
    log.push_back({clock_.now, true, 8, port, value});
}

void ScriptedPorts::out16(std::uint16_t port, std::uint16_t value) {
    ++writes_[port];
    log.push_back({clock_.now, true, 16, port, value});
}

std::vector<std::uint8_t> ScriptedPorts::writesTo(std::uint16_t port) const {
    std::vector<std::uint8_t> values;
    // Word writes are included, but only by their low byte.
    for (const Access& a : log)
        if (a.write && a.port == port) values.push_back(static_cast<std::uint8_t>(a.value));
    return values;
}

bool ScriptedPorts::touched(std::uint16_t port) const {
    for (const Access& a : log)
        if (a.port == port) return true;
    return false;
}

bool ScriptedPorts::anyWriteAfter(std::size_t index) const {
    // The entry at index itself counts, so a log size taken earlier asks about everything logged
    // since.
    for (std::size_t i = index; i < log.size(); ++i)
        if (log[i].write) return true;
    return false;
}

std::string describe(const HeldStatuses& held) {
    char text[40];
    std::snprintf(text, sizeof text, "statuses %02x, %02x", static_cast<unsigned>(held.notYetIdle),
                  static_cast<unsigned>(held.notYetRequest));
    return text;
}

std::string ScriptedPorts::describe() const {
    std::string text;
    char line[64];
    for (const Access& a : log) {
        // Two hex digits for a byte, four for a word.
        const char* format = a.width == 16 ? "%llu %s%d %03x %04x\n" : "%llu %s%d %03x %02x\n";
        // A byte write of 0xEC to port 0x1F7 at 12 ms reads "12 out8 1f7 ec".
        std::snprintf(line, sizeof line, format, static_cast<unsigned long long>(a.ms), a.write ? "out" : "in",
                      a.width, a.port, static_cast<unsigned>(a.value));
        text += line;
    }
    return text;
}

}  // namespace qz::test
