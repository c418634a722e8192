#include "platform/dos/dos_recorder.h"

#include "platform/dos/machine/pit_clock.h"

namespace qz::dos {

namespace {

// 1,000,000 / 18.2065 Hz, the BIOS tick.
constexpr std::uint32_t microsecondsPerTick = 54925;

// More than a whole identification gathers between two pauses.
constexpr std::size_t bufferSize = 16384;
char buffer_[bufferSize];

}  // namespace

bool DosRecorder::create(const char* name) {
    if (!file_.create(name, true)) return false;
    startTicks_ = biosTicks();
    line("qzrecord 1");
    return true;
}

void DosRecorder::put(char c) {
    if (used_ == bufferSize) writeOut();
    buffer_[used_++] = c;
}

void DosRecorder::text(const char* text) {
    for (; *text != '\0'; ++text) put(*text);
}

void DosRecorder::line(const char* text) {
    this->text(text);
    finishLine();
}

void DosRecorder::putNumber(std::uint32_t n) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) put(digits[--count]);
}

void DosRecorder::putHex(std::uint32_t n, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) put("0123456789abcdef"[(n >> shift) & 0xF]);
}

// The tick count wraps at midnight; the difference, taken modulo its
// range, still counts from the start.
void DosRecorder::begin(const char* kind) {
    const std::uint32_t ticks = biosTicks() - startTicks_;
    putNumber(ticks * microsecondsPerTick);
    put(' ');
    text(kind);
}

void DosRecorder::access(const char* op, std::uint16_t port, std::uint16_t value, int digits) {
    begin(op);
    put(' ');
    putHex(port, port > 0xFFF ? 4 : 3);  // a native channel's ports lie anywhere
    put(' ');
    putHex(value, digits);
    finishLine();
}

void DosRecorder::pause(std::uint32_t milliseconds) {
    begin("pause ");
    putNumber(milliseconds);
    finishLine();
    writeOut();
}

void DosRecorder::keyWaiting() {
    begin("waiting");
    finishLine();
}

void DosRecorder::key(std::uint16_t code) {
    begin("key ");
    putNumber(code);
    finishLine();
}

void DosRecorder::portAccess(int answer) {
    portsGranted_ = answer == 0;
    begin("access ");
    putNumber(static_cast<std::uint32_t>(answer) & 0xFF);
    finishLine();
}

void DosRecorder::putFunction(PciAddress at) {
    putHex(at.bus, 2);
    put(':');
    putHex(at.device, 2);
    put('.');
    putHex(at.function, 1);
}

void DosRecorder::pciAnswer(const char* what, std::uint32_t value) {
    begin("pci ");
    text(what);
    put(' ');
    putNumber(value);
    finishLine();
}

void DosRecorder::pciRead(PciAddress at, std::uint8_t offset, std::uint32_t value) {
    begin("pci read ");
    putFunction(at);
    put(' ');
    putHex(offset, 2);
    put(' ');
    putHex(value, 8);
    finishLine();
}

void DosRecorder::pciMayUse(const NativeChannel& channel, bool may) {
    begin("pci mayuse ");
    putFunction(channel.controller);
    put(' ');
    putNumber(channel.secondary);
    put(' ');
    // At least three digits, as the recording's ports have.
    putHex(channel.base, channel.base > 0xFFF ? 4 : 3);
    put(' ');
    putNumber(may ? 1 : 0);
    finishLine();
}

bool DosRecorder::end(int exitCode, const char* message, const shown::Rows& rows) {
    begin("end ");
    putNumber(static_cast<std::uint32_t>(exitCode) & 0xFF);
    if (rows.count > 0) {
        char text[shown::longestText];
        const std::size_t n = shown::putRows(text, rows);
        put(' ');
        for (std::size_t i = 0; i < n; ++i) put(text[i]);
    }
    if (*message != '\0') {
        put(' ');
        text(message);
    }
    finishLine();
    writeOut();
    if (!file_.close()) failed_ = true;
    return !failed_;
}

void DosRecorder::writeOut() {
    if (used_ == 0) return;
    if (!failed_ && file_.write(buffer_, used_)) written_ += used_;
    else if (!failed_) {
        failed_ = true;
        file_.cutTo(written_);
    }
    used_ = 0;
}

void DosRecorder::discard(const char* name) {
    used_ = 0;
    failed_ = true;
    file_.remove(name);
}

std::uint8_t RecordingDosPorts::in8(std::uint16_t port) {
    const std::uint8_t value = ports_.in8(port);
    recorder_.access("in8", port, value, 2);
    return value;
}

void RecordingDosPorts::out8(std::uint16_t port, std::uint8_t value) {
    ports_.out8(port, value);
    recorder_.access("out8", port, value, 2);
}

std::uint16_t RecordingDosPorts::in16(std::uint16_t port) {
    const std::uint16_t value = ports_.in16(port);
    recorder_.access("in16", port, value, 4);
    return value;
}

// qzinfo writes no data block: single 16-bit writes stay one line each.
void RecordingDosPorts::out16(std::uint16_t port, std::uint16_t value) {
    ports_.out16(port, value);
    recorder_.access("out16", port, value, 4);
}

int RecordingDosPorts::acquire() {
    const int answer = access_.acquire();
    recorder_.portAccess(answer);
    return answer;
}

bool RecordingDosPci::present() {
    const bool present = pci_.present();
    recorder_.pciAnswer("present", present ? 1 : 0);
    return present;
}

std::uint8_t RecordingDosPci::lastBus() {
    const std::uint8_t bus = pci_.lastBus();
    recorder_.pciAnswer("lastbus", bus);
    return bus;
}

std::uint32_t RecordingDosPci::read32(PciAddress at, std::uint8_t offset) {
    const std::uint32_t value = pci_.read32(at, offset);
    recorder_.pciRead(at, offset, value);
    return value;
}

bool RecordingDosPci::mayUse(const NativeChannel& channel) {
    const bool may = pci_.mayUse(channel);
    recorder_.pciMayUse(channel, may);
    return may;
}

void RecordingDosClock::pause(std::uint32_t milliseconds) {
    recorder_.pause(milliseconds);
    clock_.pause(milliseconds);
}

bool RecordingDosKeyboard::keyWaiting() {
    const bool waiting = keyboard_.keyWaiting();
    if (waiting) recorder_.keyWaiting();
    return waiting;
}

std::uint16_t RecordingDosKeyboard::readKey() {
    const std::uint16_t code = keyboard_.readKey();
    recorder_.key(code);
    return code;
}

void LastLineKeeper::write(const char* bytes, std::size_t count) {
    out_.write(bytes, count);
    lines_.write(bytes, count);
}

}  // namespace qz::dos
