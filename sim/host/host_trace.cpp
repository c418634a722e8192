/*
 * Turns trace events into lines of text and searches the recorded ones. The searches scan forward
 * from a starting index, such as one taken earlier with mark(), and several of them only hand a
 * small predicate to where() or find(). formatEvent() makes the text for both TraceLog and
 * TraceFile, so the two print an event alike.
 */
#include "sim/host/host_trace.h"

namespace qz::sim {

namespace {

const char* opName(TraceOp op) {
    switch (op) {
    case TraceOp::in8: return "in8";
    case TraceOp::out8: return "out8";
    case TraceOp::in16: return "in16";
    case TraceOp::out16: return "out16";
    case TraceOp::pause: return "pause";
    case TraceOp::key: return "key";
    }
    return "?";
}

bool isWide(TraceOp op) { return op == TraceOp::in16 || op == TraceOp::out16; }

}  // namespace

std::string formatEvent(const TraceEvent& event) {
    char line[64];
    const auto ms = static_cast<unsigned long long>(event.ms);
    if (isPortAccess(event.op)) {
        // The width in the format is a minimum, so it pads and never cuts a value: an in8 of 0x50
        // from port 0x1F7 at 120 ms gives "120 in8 1f7 50".
        std::snprintf(line, sizeof line, isWide(event.op) ? "%llu %s %03x %04x" : "%llu %s %03x %02x", ms,
                      opName(event.op), static_cast<unsigned>(event.port), static_cast<unsigned>(event.value));
    } else {
        std::snprintf(line, sizeof line, "%llu %s %u", ms, opName(event.op), static_cast<unsigned>(event.value));
    }
    return line;
}

// Returns copies in recorded order; a start at or past the end gives an empty vector.
std::vector<TraceEvent> TraceLog::where(const std::function<bool(const TraceEvent&)>& keep,
                                        std::size_t from) const {
    std::vector<TraceEvent> kept;
    for (std::size_t i = from; i < events_.size(); ++i) {
        if (keep(events_[i])) kept.push_back(events_[i]);
    }
    return kept;
}

std::vector<TraceEvent> TraceLog::accesses(std::size_t from) const {
    return where([](const TraceEvent& e) { return isPortAccess(e.op); }, from);
}

std::vector<TraceEvent> TraceLog::accessesTo(std::uint16_t port, std::size_t from) const {
    return where([port](const TraceEvent& e) { return isPortAccess(e.op) && e.port == port; }, from);
}

std::vector<TraceEvent> TraceLog::writesTo(std::uint16_t port, std::size_t from) const {
    return where([port](const TraceEvent& e) { return isWrite(e.op) && e.port == port; }, from);
}

std::vector<std::uint16_t> TraceLog::wordsWritten(std::uint16_t port, std::size_t from) const {
    std::vector<std::uint16_t> words;
    for (std::size_t i = from; i < events_.size(); ++i) {
        const TraceEvent& e = events_[i];
        if (e.op == TraceOp::out16 && e.port == port) words.push_back(static_cast<std::uint16_t>(e.value));
    }
    return words;
}

// The index counts from the start of the log, so a search can go on from result + 1. Test for npos
// first: npos + 1 wraps to 0 and would search from the beginning again.
std::size_t TraceLog::find(const std::function<bool(const TraceEvent&)>& match, std::size_t from) const {
    for (std::size_t i = from; i < events_.size(); ++i) {
        if (match(events_[i])) return i;
    }
    return npos;
}

std::size_t TraceLog::findWrite(std::uint16_t port, std::uint32_t value, std::size_t from) const {
    return find([=](const TraceEvent& e) { return isWrite(e.op) && e.port == port && e.value == value; }, from);
}

// Stops before `to`; the default npos runs to the end of the log.
std::vector<std::string> TraceLog::lines(std::size_t from, std::size_t to) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < events_.size() && i < to; ++i) out.push_back(formatEvent(events_[i]));
    return out;
}

std::string TraceLog::text(std::size_t from, std::size_t to) const {
    std::string out;
    for (const std::string& line : lines(from, to)) out += line + '\n';
    return out;
}

void TraceFile::event(const TraceEvent& event) {
    // A null file drops the event. TraceFile does not close the file; that stays with whoever
    // opened it.
    if (file_ == nullptr) return;
    std::fputs(formatEvent(event).c_str(), file_);
    std::fputc('\n', file_);
}

}  // namespace qz::sim
