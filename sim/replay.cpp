#include "sim/replay.h"

#include <cstdio>

namespace qz::sim {

namespace {

using record::EntryKind;

// How much of the recording the report shows on each side of the entry.
constexpr std::size_t contextBefore = 4;
constexpr std::size_t contextAfter = 2;

// `digits` is a minimum width: 0x1f0 with 3 digits gives "1f0", and a longer value is not cut.
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

}  // namespace

// All three are kept by reference and must outlive the replay. signalEnd_ also points into the
// recording's entries, which must not change meanwhile.
Replay::Replay(const record::Recording& recording, VirtualClock& clock, Interruptions& inner)
    : recording_(recording), clock_(clock), inner_(inner) {}

const record::Entry* Replay::nextEntry() const {
    if (next_ >= recording_.entries.size()) return nullptr;
    return &recording_.entries[next_];
}

void Replay::traced(TraceOp op, std::uint16_t port, std::uint32_t value) {
    if (trace_ != nullptr) trace_->event({clock_.now(), op, port, value});
}

std::string Replay::afterWords() const {
    // wordsDone_ is above 0 only while next_ stands on a words entry, so the index below is in
    // range.
    if (!inWords()) return "";
    return ", after " + std::to_string(wordsDone_) + " of the " + std::to_string(recording_.entries[next_].value) +
           " words";
}

std::string Replay::accessText(EntryKind kind, std::uint16_t port, std::uint32_t value) const {
    record::Entry e;
    e.kind = kind;
    e.port = port;
    e.value = value;
    return record::describeEntry(e) + afterWords();
}

namespace {

// A run that a signal ended has nothing more in its recording than the
// end; wherever the program stands then is where the signal found it.
bool isSignalEnd(const record::Entry& e) {
    // An exit code above 128 is the shell's convention for a signal, such as 130 for SIGINT. The
    // text must agree too, since a program can exit with such a code by itself.
    return e.kind == record::EntryKind::end && e.value > 128 && e.text.rfind("stopped by signal ", 0) == 0;
}

}  // namespace

void Replay::diverge(const std::string& done) {
    if (over()) return;
    if (const record::Entry* e = nextEntry(); e != nullptr && !inWords() && isSignalEnd(*e)) {
        // Set before the listener runs, so that over() already holds if the listener makes the
        // program's calls go on.
        signalEnd_ = e;
        advance();
        if (signalListener_) signalListener_(static_cast<int>(e->value));
        return;
    }
    divergence_.happened = true;
    divergence_.entry = next_;
    divergence_.done = done;
    if (const record::Entry* e = nextEntry()) {
        divergence_.line = recording_.lineOfEntry[next_];
        divergence_.recorded = record::describeEntry(*e);
    } else {
        divergence_.line = 0;
        divergence_.recorded = "nothing more: the recording stops here, with no end entry";
    }
    // Called last, when every field is filled, because the listener may end the run and not
    // return.
    if (listener_) listener_(divergence_);
}

std::uint32_t Replay::read(EntryKind kind, TraceOp op, std::uint16_t port, std::uint32_t floating) {
    std::uint32_t value = floating;
    const record::Entry* e = nextEntry();
    // Nothing to compare any more: the value stays `floating`, and no second divergence is raised.
    if (over()) {
    } else if (e != nullptr && !inWords() && e->kind == kind && e->port == port) {
        value = e->value;
        advance();
    } else {
        // A read has no value of the program's to show.
        diverge(std::string(kind == EntryKind::in8 ? "in8 " : "in16 ") + hex(port, 3) + afterWords());
    }
    traced(op, port, value);
    return value;
}

void Replay::write(EntryKind kind, TraceOp op, std::uint16_t port, std::uint32_t value) {
    traced(op, port, value);
    if (over()) return;
    const record::Entry* e = nextEntry();
    if (e != nullptr && !inWords() && e->kind == kind && e->port == port && e->value == value) {
        advance();
        return;
    }
    // There is no inWords() test here, because this branch both starts a run and continues it. Any
    // other access in the middle of a run falls through to diverge().
    if (e != nullptr && kind == EntryKind::out16 && e->kind == EntryKind::words && e->port == port) {
        wordsHash_ = record::addWordToHash(wordsHash_, static_cast<std::uint16_t>(value));
        // The recording has only the hash of the run, so a wrong word shows when the last one is
        // written, not where it occurred.
        if (++wordsDone_ < e->value) return;
        const bool same = wordsHash_ == e->hash;
        const std::uint32_t hash = wordsHash_;
        // Cleared before advance() or diverge(): the next entry must start with no words done, and
        // the divergence concerns the whole run, not a place within it.
        wordsDone_ = 0;
        wordsHash_ = record::wordHashStart;
        if (same) {
            advance();
            return;
        }
        record::Entry done = *e;
        done.hash = hash;
        diverge(record::describeEntry(done) + " (other words: is it the same image?)");
        return;
    }
    diverge(accessText(kind, port, value));
}

std::uint8_t Replay::in8(std::uint16_t port) {
    return static_cast<std::uint8_t>(read(EntryKind::in8, TraceOp::in8, port, 0xFF));
}

std::uint16_t Replay::in16(std::uint16_t port) {
    return static_cast<std::uint16_t>(read(EntryKind::in16, TraceOp::in16, port, 0xFFFF));
}

void Replay::out8(std::uint16_t port, std::uint8_t value) { write(EntryKind::out8, TraceOp::out8, port, value); }

void Replay::out16(std::uint16_t port, std::uint16_t value) { write(EntryKind::out16, TraceOp::out16, port, value); }

void Replay::pause(std::uint32_t milliseconds) {
    const record::Entry* e = nextEntry();
    if (!over()) {
        if (e != nullptr && !inWords() && e->kind == EntryKind::pause && e->value == milliseconds) advance();
        else diverge("pause " + std::to_string(milliseconds) + afterWords());
    }
    // Time passes even after a divergence; otherwise a program waiting for a timeout on this clock
    // would never reach it.
    clock_.pause(milliseconds);
}

bool Replay::keyWaiting() {
    if (over()) return true;
    const record::Entry* e = nextEntry();
    // Not a divergence: a poll that found no key has no entry of its own, so any other entry here
    // means that none was waiting.
    if (e == nullptr || inWords() || e->kind != EntryKind::waiting) return false;
    advance();
    return true;
}

std::uint16_t Replay::readKey() {
    std::uint16_t code = Keyboard::esc;
    const record::Entry* e = nextEntry();
    if (!over()) {
        if (e != nullptr && !inWords() && e->kind == EntryKind::key) {
            code = static_cast<std::uint16_t>(e->value);
            advance();
        } else {
            diverge("a key read" + afterWords());
        }
    }
    traced(TraceOp::key, 0, code);
    return code;
}

void Replay::reached(RunStage stage) {
    // The inner object hears of the stage even when the replay is over or is about to diverge.
    inner_.reached(stage);
    if (over()) return;
    const record::Entry* e = nextEntry();
    if (e != nullptr && !inWords() && e->kind == EntryKind::stage && e->value == static_cast<std::uint32_t>(stage)) {
        advance();
        return;
    }
    diverge(std::string("stage ") + record::stageName(stage) + afterWords());
}

int Replay::acquire() {
    if (over()) return 0;
    const record::Entry* e = nextEntry();
    if (e != nullptr && !inWords() && e->kind == EntryKind::access) {
        advance();
        return static_cast<int>(e->value);
    }
    diverge("a request for the ports" + afterWords());
    return 0;
}

const record::Entry* Replay::pciEntry(record::PciOp op, PciAddress at, std::uint8_t offset, std::uint16_t base,
                                      const std::string& asked) {
    if (over()) return nullptr;
    const record::Entry* e = nextEntry();
    const bool sameFunction = e != nullptr && e->at.bus == at.bus && e->at.device == at.device &&
                              e->at.function == at.function;
    // Unused fields are compared as well, so callers pass 0 for them. The presence and last-bus
    // questions concern no function, so the address is left out for those two.
    if (e != nullptr && !inWords() && e->kind == EntryKind::pci && e->pci == op && e->offset == offset &&
        e->port == base && (sameFunction || op == record::PciOp::present || op == record::PciOp::lastBus)) {
        advance();
        return e;
    }
    diverge(asked + afterWords());
    return nullptr;
}

namespace {

std::string function(PciAddress at) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x.%x", static_cast<unsigned>(at.bus), static_cast<unsigned>(at.device),
                  static_cast<unsigned>(at.function));
    return text;
}

}  // namespace

bool Replay::present() {
    const record::Entry* e = pciEntry(record::PciOp::present, {}, 0, 0, "pci present");
    return e != nullptr && e->value != 0;
}

std::uint8_t Replay::lastBus() {
    const record::Entry* e = pciEntry(record::PciOp::lastBus, {}, 0, 0, "pci lastbus");
    return e != nullptr ? static_cast<std::uint8_t>(e->value) : 0;
}

std::uint32_t Replay::read32(PciAddress at, std::uint8_t offset) {
    const record::Entry* e = pciEntry(record::PciOp::read, at, offset, 0, "pci read " + function(at) + " " + hex(offset, 2));
    return e != nullptr ? e->value : 0xFFFFFFFFu;
}

bool Replay::mayUse(const NativeChannel& channel) {
    // The entry has no field for the channel, so `secondary` goes in the offset and the base port
    // in the port.
    const record::Entry* e = pciEntry(record::PciOp::mayUse, channel.controller, channel.secondary, channel.base,
                                      "pci mayuse " + function(channel.controller) + " " +
                                          std::to_string(channel.secondary) + " " + hex(channel.base, 3));
    return e != nullptr && e->value != 0;
}

bool Replay::finish(int exitCode, const std::string& message, const shown::Rows& rows,
                    const std::string& olderMessage) {
    if (signalEnd_ != nullptr) return exitCode == static_cast<int>(signalEnd_->value);
    if (divergence_.happened) return false;
    const record::Entry* e = nextEntry();
    const bool older = e != nullptr && e->kind == EntryKind::end && e->shown.empty();
    record::Entry ended;
    ended.kind = EntryKind::end;
    ended.value = static_cast<std::uint32_t>(exitCode & 0xFF);
    ended.text = record::endMessage(message);
    if (!older) ended.shown = record::shownHex(rows);
    const bool sameEnd = e != nullptr && !inWords() && e->kind == EntryKind::end && e->value == ended.value &&
                         (e->text == ended.text || (older && e->text == record::endMessage(olderMessage)));
    if (sameEnd && e->shown == ended.shown) {
        advance();
        return true;
    }
    std::string done = "the program ended: " + record::describeEntry(ended) + afterWords();
    // The same end on another screen: the row tells where to look.
    if (sameEnd)
        done = "the same end, but what it showed differs, first at row " +
               std::to_string(record::firstDifferentRow(e->shown, ended.shown));
    diverge(done);
    return false;
}

std::string Replay::report(const std::string& file, const std::string& prefix, const std::string& ourVersion) const {
    if (!divergence_.happened) return "";
    const Divergence& d = divergence_;
    std::string text;
    if (d.line > 0) text += prefix + "the replay parts from " + file + " at line " + std::to_string(d.line) + ":\n";
    else text += prefix + "the replay goes past the end of " + file + ":\n";
    text += prefix + "  recorded:    " + d.recorded + "\n";
    text += prefix + "  the program: " + d.done + "\n";
    // A recording from another version is expected to part somewhere.
    const std::string program = recording_.headerValue("program");
    const std::size_t blank = program.find(' ');
    // The version is the second word of the header: "name 1.4 rest" gives "1.4". With no second
    // blank the length is larger than what is left, and substr() stops at the end. With no blank
    // at all the version is empty and the remark is left out.
    const std::string version = blank == std::string::npos ? "" : program.substr(blank + 1, program.find(' ', blank + 1) - blank - 1);
    if (!version.empty() && version != ourVersion)
        text += prefix + "the recording was made by version " + version + ", this is " + ourVersion +
                ": the two programs part here\n";
    const std::size_t entries = recording_.entries.size();
    if (entries == 0) return text;
    // An entry past the end is set to the size, so the last entries are shown with none marked.
    // With 50 entries, entry 10 shows 6 to 12, entry 1 shows 0 to 3, and a divergence past the end
    // shows 46 to 49.
    const std::size_t at = d.entry < entries ? d.entry : entries;
    const std::size_t from = at > contextBefore ? at - contextBefore : 0;
    const std::size_t to = at + contextAfter < entries ? at + contextAfter + 1 : entries;
    text += prefix + "the recording around it (line: entry):\n";
    for (std::size_t i = from; i < to; ++i) {
        text += prefix + (i == d.entry ? "> " : "  ") + std::to_string(recording_.lineOfEntry[i]) + ": " +
                record::formatEntry(recording_.entries[i]) + "\n";
    }
    return text;
}

}  // namespace qz::sim
