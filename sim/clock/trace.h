// What the simulated machine tells an observer: every port access, every
// pause and every key read, stamped with the virtual time. The simulated
// hardware only reports events to a sink; keeping them (in a vector, a file,
// a terminal) is the observer's business, so this builds freestanding.
#pragma once

#include <cstdint>

namespace qz::sim {

enum class TraceOp : std::uint8_t { in8, out8, in16, out16, pause, key };

struct TraceEvent {
    std::uint64_t ms;     // virtual time when the event happened
    TraceOp op;
    std::uint16_t port;   // port accesses only
    std::uint32_t value;  // the byte or word moved, the pause length, the key code
};

constexpr bool isPortAccess(TraceOp op) { return op <= TraceOp::out16; }
constexpr bool isWrite(TraceOp op) { return op == TraceOp::out8 || op == TraceOp::out16; }

class TraceSink {
public:
    virtual void event(const TraceEvent& event) = 0;

protected:
    ~TraceSink() = default;
};

// Called after the virtual clock has advanced, so that a front end can let
// real time pass as well (scaled by its speed) or refresh its display.
class PauseListener {
public:
    virtual void paused(std::uint32_t milliseconds, std::uint64_t now) = 0;

protected:
    ~PauseListener() = default;
};

}  // namespace qz::sim
