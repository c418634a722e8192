/*
 * Each wrapper hands the call to the inner service it holds by reference and notes one entry in
 * the recorder, then gives the caller the inner answer unchanged. Where a call has an answer, the
 * entry can only be made after the inner call, because the answer is what it records. A pause is
 * noted first instead. The entries therefore stand in the order the program made its calls, which
 * a replay depends on. The inner service and the recorder must both outlive the wrapper.
 */
#include "recording/wrappers.h"

namespace qz::record {

namespace {

// The port stays 0 for kinds that have none, such as a pause or a key.
void note(Events& recorder, EntryKind kind, std::uint32_t value, std::uint16_t port = 0) {
    Line entry;
    entry.kind = kind;
    entry.port = port;
    entry.value = value;
    recorder.note(entry);
}

// A pci entry for `op`, telling `value`; the reads and the channels add
// where they looked. Kept out of line: QZINFO.COM counts its bytes.
[[gnu::noinline]] Line pciLine(PciOp op, std::uint32_t value) {
    Line entry;
    entry.kind = EntryKind::pci;
    entry.pci = op;
    entry.value = value;
    return entry;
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
    // The value is 0 because the kind alone says that a key was waiting; its code comes with the
    // entry readKey makes.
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
    Line entry;
    entry.kind = EntryKind::stage;
    entry.value = static_cast<std::uint32_t>(stage);
    // The stage goes in twice, as its number and as its name from stageName.
    entry.text = stageName(stage);
    recorder_.note(entry);
}

int RecordingPortAccess::acquire() {
    const int answer = inner_.acquire();
    // The cast keeps all 32 bits, so a negative answer would wrap: -1 is noted as 0xFFFFFFFF.
    note(recorder_, EntryKind::access, static_cast<std::uint32_t>(answer));
    return answer;
}

bool RecordingPci::present() {
    const bool present = inner_.present();
    recorder_.note(pciLine(PciOp::present, present ? 1 : 0));
    return present;
}

std::uint8_t RecordingPci::lastBus() {
    const std::uint8_t bus = inner_.lastBus();
    recorder_.note(pciLine(PciOp::lastBus, bus));
    return bus;
}

std::uint32_t RecordingPci::read32(PciAddress at, std::uint8_t offset) {
    const std::uint32_t value = inner_.read32(at, offset);
    Line entry = pciLine(PciOp::read, value);
    entry.at = at;
    entry.offset = offset;
    recorder_.note(entry);
    return value;
}

bool RecordingPci::mayUse(const NativeChannel& channel) {
    const bool may = inner_.mayUse(channel);
    // The channel is spread over fields that other entries use differently: `offset` holds which
    // of the controller's channels is meant, not a configuration offset, and `port` holds its base
    // port.
    Line entry = pciLine(PciOp::mayUse, may ? 1 : 0);
    entry.at = channel.controller;
    entry.offset = channel.secondary;
    entry.port = channel.base;
    recorder_.note(entry);
    return may;
}

}  // namespace qz::record
