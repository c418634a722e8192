// The services the program asks of the machine it runs on. Each target
// (Linux, DOS, the simulator, the tests) implements these small interfaces;
// the core reaches the world through nothing else.
//
// The interfaces have no virtual destructor on purpose: the freestanding
// DOS build has no heap and no operator delete to call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// 8- and 16-bit port I/O on the IDE command blocks.
class Ports {
public:
    virtual std::uint8_t in8(std::uint16_t port) = 0;
    virtual void out8(std::uint16_t port, std::uint8_t value) = 0;
    virtual std::uint16_t in16(std::uint16_t port) = 0;
    virtual void out16(std::uint16_t port, std::uint16_t value) = 0;

protected:
    ~Ports() = default;
};

// A pause that lasts at least the given number of milliseconds.
class Clock {
public:
    virtual void pause(std::uint32_t milliseconds) = 0;

protected:
    ~Clock() = default;
};

// One cell of the text screen: a code-page-437 character and its attribute.
struct Cell {
    std::uint8_t character;
    std::uint8_t attribute;
};

// A surface of text cells with a hardware cursor. Positions are 1-based,
// column first. The console decides what goes into the cells; the surface
// only stores and shows them.
class TextScreen {
public:
    virtual int columns() = 0;
    virtual int rows() = 0;
    virtual Cell readCell(int x, int y) = 0;
    virtual void writeCell(int x, int y, Cell cell) = 0;
    // Where the hardware cursor stands when the program starts.
    virtual int cursorX() = 0;
    virtual int cursorY() = 0;
    virtual void placeCursor(int x, int y) = 0;
    virtual void hideCursor() = 0;
    virtual void showCursor() = 0;
    virtual void bell() = 0;

protected:
    ~TextScreen() = default;
};

// The process's standard output. When it is the console, the console
// itself draws the text into the cells; otherwise the bytes go to the
// redirection target as they are given (line ends already translated).
class StandardOutput {
public:
    virtual bool isConsole() = 0;
    virtual void write(const char* bytes, std::size_t count) = 0;

protected:
    ~StandardOutput() = default;
};

// The Esc key, and whatever else the operator types.
class Keyboard {
public:
    static constexpr std::uint16_t esc = 27;
    virtual bool keyWaiting() = 0;
    virtual std::uint16_t readKey() = 0;

protected:
    ~Keyboard() = default;
};

// The one file the program reads: opened by name as raw bytes.
class Files {
public:
    virtual bool open(const char* name) = 0;
    virtual bool isOpen() = 0;
    // False when the length cannot be obtained.
    virtual bool length(std::uint32_t& bytes) = 0;
    // Once the length is checked: the whole file, which must read as
    // exactly `bytes` bytes, goes into the target's own copy, and readByte
    // serves the copy from its first byte, so that a file changed later
    // changes nothing that is read. False when the file reads otherwise (an
    // error, an early end, bytes beyond `bytes`). A target with no room for
    // the copy reads the file as it goes and returns true.
    virtual bool readWhole(std::uint32_t bytes) = 0;
    // False when the next byte cannot be read (error or end of file).
    virtual bool readByte(std::uint8_t& byte) = 0;
    virtual void close() = 0;

protected:
    ~Files() = default;
};

// How far the run has gone with the drive's firmware.
enum class RunStage : std::uint8_t {
    beforeCommand,   // nothing sent that could touch the firmware
    noDriveAnswered, // the probe found no drive: the run ends with nothing sent
    awaitingBlock,   // the drive takes data for its flash: after the download
                     // command, or at once in boot-loader mode
    blockSent,       // the drive has the whole block and programs its flash
    stoppedWaiting,  // Esc ended the wait while the drive programs its flash
    driveEnded,      // the drive has reported the end of its update
};

// The data block must reach the drive whole. A target whose process can be
// interrupted (signals, Ctrl-C) holds such interruptions between hold() and
// release(); they take effect after release().
//
// reached() is told each stage as the run enters it (blockSent before the
// release), so that such a target can tell the operator after an
// interruption what state the drive was left in, or after an end with no
// drive where it might be. A target with nothing to tell keeps the empty one.
class Interruptions {
public:
    virtual void hold() = 0;
    virtual void release() = 0;
    virtual void reached(RunStage stage) { (void)stage; }

protected:
    ~Interruptions() = default;
};

// The right to touch the IDE ports, asked for once the command line and the
// file have passed their checks and before the screen is touched. Returns 0
// when granted; otherwise the target has already said why (on its own error
// channel) and the result is the exit code.
class PortAccess {
public:
    virtual int acquire() = 0;

protected:
    ~PortAccess() = default;
};

// Where a PCI function sits: bus 0-255, device 0-31, function 0-7.
struct PciAddress {
    std::uint8_t bus = 0;
    std::uint8_t device = 0;
    std::uint8_t function = 0;
};

// An IDE channel in native PCI mode, its task file where the controller's
// base address register puts it.
struct NativeChannel {
    PciAddress controller;
    std::uint8_t secondary = 0;  // 0 the primary channel, 1 the secondary
    std::uint16_t base = 0;      // the task file's first port
};

// PCI configuration space, read a dword at a time. A target without a way
// to read it says so through present(); reading a function that is not
// there gives 0xFFFFFFFF, as the hardware does.
//
// mayUse() is asked once for each native channel that the program would
// probe, before any of those channels' ports is touched. A target that
// shares the machine with a kernel asks it there, and says a refusal
// itself, on its own error channel.
class PciConfiguration {
public:
    virtual bool present() = 0;
    // The highest bus number that can hold a function.
    virtual std::uint8_t lastBus() = 0;
    virtual std::uint32_t read32(PciAddress at, std::uint8_t offset) = 0;
    virtual bool mayUse(const NativeChannel& channel) {
        (void)channel;
        return true;
    }

protected:
    ~PciConfiguration() = default;
};

// A machine with no PCI at all, for targets and tests that have none.
class NoPciConfiguration final : public PciConfiguration {
public:
    bool present() override { return false; }
    std::uint8_t lastBus() override { return 0; }
    std::uint32_t read32(PciAddress, std::uint8_t) override { return 0xFFFFFFFFu; }
};

inline NoPciConfiguration noPciConfiguration;

// Everything a run needs from its target, passed explicitly.
struct Platform {
    Ports& ports;
    Clock& clock;
    TextScreen& screen;
    StandardOutput& standardOutput;
    Keyboard& keyboard;
    Files& files;
    Interruptions& interruptions;
    PortAccess& portAccess;
    // Looked at only when no legacy position answers.
    PciConfiguration& pci = noPciConfiguration;
};

}  // namespace qz
