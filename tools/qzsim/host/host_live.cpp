#include "tools/qzsim/host/host_live.h"

#include <cerrno>
#include <poll.h>
#include <sys/prctl.h>

#include "tools/qzsim/host/host_ending.h"

namespace qz::qzsim {

void MirrorScreen::writeCell(int x, int y, Cell cell) {
    screen_.writeCell(x, y, cell);
    if (live_ == nullptr) return;
    if (!shown_) takeOver();
    live_->writeCell(x, y, cell);
}

// The terminal starts from the simulated screen as it stands (the start-up
// attribute, text written before), not from a blank one.
void MirrorScreen::takeOver() {
    shown_ = true;
    for (int y = 1; y <= screen_.rows(); ++y) {
        for (int x = 1; x <= screen_.columns(); ++x) live_->writeCell(x, y, screen_.cell(x, y));
    }
}

void MirrorScreen::placeCursor(int x, int y) {
    screen_.placeCursor(x, y);
    if (live_ != nullptr) live_->placeCursor(x, y);
}

void MirrorScreen::hideCursor() {
    screen_.hideCursor();
    if (live_ != nullptr) live_->hideCursor();
}

void MirrorScreen::showCursor() {
    screen_.showCursor();
    if (live_ != nullptr) live_->showCursor();
}

void MirrorScreen::bell() {
    screen_.bell();
    if (live_ != nullptr && shown_) live_->bell();
}

Pacer::Pacer(std::uint32_t speedThousandths, linux_host::TerminalScreen* live, RunStats* stats)
    : speedThousandths_(speedThousandths), live_(live), stats_(stats) {
    // The default timer slack of 50 us would stretch every 1 ms poll.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    clock_gettime(CLOCK_MONOTONIC, &start_);
}

void Pacer::paused(std::uint32_t milliseconds, std::uint64_t now) {
    if (live_ != nullptr) live_->flush();
    if (stats_ != nullptr) stats_->paused(milliseconds, live_ != nullptr ? live_->bytesSent() : 0);
    if (speedThousandths_ == 0) return;
    // now ms of virtual time are now * 1000 / speed ms of real time.
    const unsigned __int128 nanoseconds = static_cast<unsigned __int128>(now) * 1000000000u / speedThousandths_;
    timespec deadline = start_;
    const auto seconds = static_cast<std::uint64_t>(nanoseconds / 1000000000u);
    deadline.tv_sec += static_cast<time_t>(seconds);
    deadline.tv_nsec += static_cast<long>(nanoseconds % 1000000000u);
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    // A signal cuts the sleep short: the run is to end.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR && endingSignal() == 0) {
    }
}

bool QuestionKeyboard::keyWaiting() {
    const bool waiting = keys_.keyWaiting();
    terminal_.restore();
    return waiting;
}

std::uint16_t QuestionKeyboard::readKey() {
    if (!terminal_.present()) return 0;
    // The terminal stays raw through the wait: a key typed between two
    // looks is neither echoed nor held for a whole line. A signal cuts
    // the look short.
    while (!keys_.keyWaiting()) {
        if (const int signal = endingSignal()) {
            terminal_.restore();
            end_(128 + signal);
        }
        pollfd watch{terminal_.fd(), POLLIN, 0};
        if (poll(&watch, 1, 10) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            terminal_.restore();
            return 0;  // hung up
        }
    }
    const std::uint16_t key = keys_.readKey();
    terminal_.restore();
    return key;
}

bool SimKeyboard::keyWaiting() {
    return scripted_.keyWaiting() || (live_ != nullptr && live_->keyWaiting());
}

std::uint16_t SimKeyboard::readKey() {
    const bool fromTerminal = live_ != nullptr && !scripted_.keyWaiting() && (live_->keyWaiting() || scripted_.remaining() == 0);
    if (!fromTerminal) return scripted_.readKey();
    const std::uint16_t key = live_->readKey();
    if (trace_ != nullptr) trace_->event({clock_.now(), sim::TraceOp::key, 0, key});
    return key;
}

}  // namespace qz::qzsim
