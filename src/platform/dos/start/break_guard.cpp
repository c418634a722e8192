#include "platform/dos/start/break_guard.h"

#include "platform/dos/start/real_mode.h"

// In the start-up code: handlers that return with IRET.
extern "C" void ignoreBreak();
extern "C" void failCriticalError();

namespace qz::dos {

namespace {

constexpr std::uint8_t ctrlBreakVector = 0x23;
constexpr std::uint8_t criticalErrorVector = 0x24;

void setVector(std::uint8_t vector, void (*handler)()) {
    Registers r;
    r.ax = 0x2500 | vector;
    r.dx = offsetOf(reinterpret_cast<const void*>(handler));
    interrupt<0x21>(r);
}

std::uint8_t breakChecking() {
    Registers r;
    r.ax = 0x3300;
    interrupt<0x21>(r);
    return low8(r.dx);
}

void setBreakChecking(std::uint8_t on) {
    Registers r;
    r.ax = 0x3301;
    r.dx = on;
    interrupt<0x21>(r);
}

}  // namespace

BreakGuard::BreakGuard() : breakChecking_(breakChecking()) {
    setVector(ctrlBreakVector, ignoreBreak);
    setVector(criticalErrorVector, failCriticalError);
    setBreakChecking(0);
}

BreakGuard::~BreakGuard() { setBreakChecking(breakChecking_); }

}  // namespace qz::dos
