#include "recording/wrappers.h"

namespace qz::record {

namespace {

void note(Events& recorder, EntryKind kind, std::uint32_t value, std::uint16_t port = 0) {
    Line entry;
    entry.kind = kind;
    entry.port = port;
    entry.value = value;
    recorder.note(entry);
}

void notePci(Events& recorder, PciOp op, PciAddress at, std::uint8_t offset, std::uint16_t base,
             std::uint32_t value) {
    Line entry;
    entry.kind = EntryKind::pci;
    entry.pci = op;
    entry.at = at;
    entry.offset = offset;
    entry.port = base;
    entry.value = value;
    recorder.note(entry);
}

}  // namespace

std::uint8_t RecordingPorts::in8(std::uint16_t port) {
    const std::uint8_t value = inner_.in8(port);
    note(recorder_, EntryKind::in8, value, port);
    return value;
}

void RecordingPorts::out8(std::uint16_t port, std::uint8_t value) {
    inner_.out8(port, value);
    note(recorder_, EntryKind::out8, value, port);
}

std::uint16_t RecordingPorts::in16(std::uint16_t port) {
    const std::uint16_t value = inner_.in16(port);
    note(recorder_, EntryKind::in16, value, port);
    return value;
}

void RecordingPorts::out16(std::uint16_t port, std::uint16_t value) {
    inner_.out16(port, value);
    note(recorder_, EntryKind::out16, value, port);
}

// The entry, and the file written, before the wait: the write is then part
// of the time the program lets pass anyway.
void RecordingClock::pause(std::uint32_t milliseconds) {
    note(recorder_, EntryKind::pause, milliseconds);
    inner_.pause(milliseconds);
}

bool RecordingKeyboard::keyWaiting() {
    const bool waiting = inner_.keyWaiting();
    if (waiting) note(recorder_, EntryKind::waiting, 0);
    return waiting;
}

std::uint16_t RecordingKeyboard::readKey() {
    const std::uint16_t code = inner_.readKey();
    note(recorder_, EntryKind::key, code);
    return code;
}

void RecordingInterruptions::reached(RunStage stage) {
    inner_.reached(stage);
    note(recorder_, EntryKind::stage, static_cast<std::uint32_t>(stage));
}

int RecordingPortAccess::acquire() {
    const int answer = inner_.acquire();
    note(recorder_, EntryKind::access, static_cast<std::uint32_t>(answer));
    return answer;
}

bool RecordingPci::present() {
    const bool present = inner_.present();
    notePci(recorder_, PciOp::present, {}, 0, 0, present ? 1 : 0);
    return present;
}

std::uint8_t RecordingPci::lastBus() {
    const std::uint8_t bus = inner_.lastBus();
    notePci(recorder_, PciOp::lastBus, {}, 0, 0, bus);
    return bus;
}

std::uint32_t RecordingPci::read32(PciAddress at, std::uint8_t offset) {
    const std::uint32_t value = inner_.read32(at, offset);
    notePci(recorder_, PciOp::read, at, offset, 0, value);
    return value;
}

bool RecordingPci::mayUse(const NativeChannel& channel) {
    const bool may = inner_.mayUse(channel);
    notePci(recorder_, PciOp::mayUse, channel.controller, channel.secondary, channel.base, may ? 1 : 0);
    return may;
}

}  // namespace qz::record
