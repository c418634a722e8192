// Host only: a recorded run played back to the program (qzsim --replay).
//
// The replay stands in for the whole machine the recording was made on:
// every read is answered with the recorded value as long as the program
// makes the recorded accesses in the recorded order; the pauses pass on
// the virtual clock; a key is waiting exactly when the recording's next
// entry says one was, and the keys read are the recorded ones; the stages
// are checked as they are told.
//
// A recording that a signal ended ends the replayed run at the same place,
// with the same exit code, as the signal did: the listener for that is
// told the code.
//
// The first thing the program does that the recording does not have is
// the divergence: it is kept, with the entry and its line, and reported to
// the listener, which may end the run there (qzsim does). Until the run
// ends the replay then answers as a bus with nothing on it (reads 0xFF,
// writes go nowhere) and a key is always waiting, Esc, so that every wait
// of the program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "recording/reader.h"
#include "sim/clock/trace.h"
#include "sim/clock/virtual_clock.h"

namespace qz::sim {

// The exit code of a replay that diverges, or of one whose program ends
// otherwise than the recording.
inline constexpr int divergenceExitCode = 12;

struct Divergence {
    bool happened = false;
    std::size_t entry = 0;  // index of the entry the program did not follow
    std::size_t line = 0;   // its line in the file; 0 past the last entry
    std::string recorded;   // what the recording has there
    std::string done;       // what the program did instead
};

class Replay final : public Ports,
                     public Clock,
                     public Keyboard,
                     public Interruptions,
                     public PortAccess,
                     public PciConfiguration {
public:
    // `inner` takes hold() and release() (the signals of the host).
    Replay(const record::Recording& recording, VirtualClock& clock, Interruptions& inner);

    void setTrace(TraceSink* trace) { trace_ = trace; }
    void onDivergence(std::function<void(const Divergence&)> listener) { listener_ = std::move(listener); }
    void onSignalEnd(std::function<void(int)> listener) { signalListener_ = std::move(listener); }

    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t in16(std::uint16_t port) override;
    void out16(std::uint16_t port, std::uint16_t value) override;
    void pause(std::uint32_t milliseconds) override;
    bool keyWaiting() override;
    std::uint16_t readKey() override;
    void hold() override { inner_.hold(); }
    void release() override { inner_.release(); }
    void reached(RunStage stage) override;
    // The recorded answer; a run recorded without the request is granted
    // the ports when it asks (and diverges there).
    int acquire() override;
    // The PCI configuration as recorded; a machine without one where the
    // recording has no answer (and the replay parts there).
    bool present() override;
    std::uint8_t lastBus() override;
    std::uint32_t read32(PciAddress at, std::uint8_t offset) override;
    bool mayUse(const NativeChannel& channel) override;

    // The program has ended: its exit code, message line and what it
    // showed must be the recording's end. A recording whose end keeps no
    // rows was made before ends kept them: its message was then the last
    // row, `olderMessage`, where a program writes lines. False (and the
    // divergence kept) otherwise.
    bool finish(int exitCode, const std::string& message, const shown::Rows& rows,
                const std::string& olderMessage);

    const Divergence& divergence() const { return divergence_; }
    // The recording's signal ended the run; its end entry.
    bool endedBySignal() const { return signalEnd_ != nullptr; }
    const record::Entry* signalEnd() const { return signalEnd_; }
    // Entries the program has followed.
    std::size_t followed() const { return next_; }

    // The report for the operator: the entry, what was recorded, what the
    // program did, the recording around it; lines within 80 columns but
    // for the quoted entries, each starting with `prefix`. `ourVersion`
    // is this program's, said beside the recording's when they differ.
    std::string report(const std::string& file, const std::string& prefix, const std::string& ourVersion) const;

private:
    const record::Entry* nextEntry() const;
    bool inWords() const { return wordsDone_ > 0; }
    void diverge(const std::string& done);
    // Answers no more: diverged, or ended by the recording's signal.
    bool over() const { return divergence_.happened || signalEnd_ != nullptr; }
    void advance() { ++next_; }
    void traced(TraceOp op, std::uint16_t port, std::uint32_t value);
    std::uint32_t read(record::EntryKind kind, TraceOp op, std::uint16_t port, std::uint32_t floating);
    void write(record::EntryKind kind, TraceOp op, std::uint16_t port, std::uint32_t value);
    std::string accessText(record::EntryKind kind, std::uint16_t port, std::uint32_t value) const;
    // ", after N of the M words" inside a run of words.
    std::string afterWords() const;
    // The recorded pci entry of that kind at that place, taken; else the
    // divergence, with what the program asked.
    const record::Entry* pciEntry(record::PciOp op, PciAddress at, std::uint8_t offset, std::uint16_t base,
                                  const std::string& asked);

    const record::Recording& recording_;
    VirtualClock& clock_;
    Interruptions& inner_;
    TraceSink* trace_ = nullptr;
    std::function<void(const Divergence&)> listener_;
    std::function<void(int)> signalListener_;
    const record::Entry* signalEnd_ = nullptr;
    std::size_t next_ = 0;
    std::uint32_t wordsDone_ = 0;
    std::uint32_t wordsHash_ = record::wordHashStart;
    Divergence divergence_;
};

}  // namespace qz::sim
