// Host only (tests and qzsim on Linux): keeps the machine's trace in a
// vector and prints it, one event a line:
//
//     MS in8 PORT VV      MS out8 PORT VV
//     MS in16 PORT VVVV   MS out16 PORT VVVV
//     MS pause N          MS key CODE
//
// MS is the virtual time in decimal, PORT three lower-case hex digits,
// VV and VVVV the value in two or four lower-case hex digits, N and CODE
// decimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sim/clock/trace.h"

namespace qz::sim {

std::string formatEvent(const TraceEvent& event);

class TraceLog final : public TraceSink {
public:
    void event(const TraceEvent& event) override { events_.push_back(event); }

    const std::vector<TraceEvent>& events() const { return events_; }
    // A point to look from: events from this index on are "after" it.
    std::size_t mark() const { return events_.size(); }
    void clear() { events_.clear(); }

    std::vector<TraceEvent> where(const std::function<bool(const TraceEvent&)>& keep,
                                  std::size_t from = 0) const;
    // Port accesses only, to every port or to one.
    std::vector<TraceEvent> accesses(std::size_t from = 0) const;
    std::vector<TraceEvent> accessesTo(std::uint16_t port, std::size_t from = 0) const;
    std::vector<TraceEvent> writesTo(std::uint16_t port, std::size_t from = 0) const;
    // The values of the 16-bit writes to a port, in order.
    std::vector<std::uint16_t> wordsWritten(std::uint16_t port, std::size_t from = 0) const;
    // Index of the first event at or after `from` that matches, or npos.
    std::size_t find(const std::function<bool(const TraceEvent&)>& match, std::size_t from = 0) const;
    std::size_t findWrite(std::uint16_t port, std::uint32_t value, std::size_t from = 0) const;

    std::vector<std::string> lines(std::size_t from = 0, std::size_t to = npos) const;
    // The lines of a stretch, each ending in a line feed.
    std::string text(std::size_t from = 0, std::size_t to = npos) const;

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    std::vector<TraceEvent> events_;
};

// Writes each event as a line to a file as it comes (qzsim --trace).
class TraceFile final : public TraceSink {
public:
    explicit TraceFile(std::FILE* file) : file_(file) {}
    void event(const TraceEvent& event) override;

private:
    std::FILE* file_;
};

// Hands every event to two sinks (either may be null).
class TraceTee final : public TraceSink {
public:
    TraceTee(TraceSink* first, TraceSink* second) : first_(first), second_(second) {}
    void event(const TraceEvent& event) override {
        if (first_ != nullptr) first_->event(event);
        if (second_ != nullptr) second_->event(event);
    }

private:
    TraceSink* first_;
    TraceSink* second_;
};

}  // namespace qz::sim
