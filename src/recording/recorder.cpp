#include "recording/recorder.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/process/signals.h"

namespace qz::record {

namespace {

// Room for what gathers between two pauses many times over, and for the
// waits before the data block; the block itself is a single entry.
constexpr std::size_t initialRoom = 4u << 20;

std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// What the signal handler may read: the bytes not yet written, and the
// descriptor. The pointer only changes with the ending signals blocked;
// the length is stored after the bytes it covers.
struct Published {
    int fd = -1;
    const char* bytes = nullptr;
    std::atomic<std::size_t> length{0};
    std::atomic<std::uint64_t> written{0};  // whole lines in the file
    std::atomic<bool> failed{false};
    std::atomic<std::uint64_t> lastUs{0};
    bool ended = false;
};
Published published;

// Holds the ending signals off while the recorder changes what the handler
// reads; puts back the mask there was (held already during the block).
class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t set = linux_host::SignalInterruptions::heldSignals();
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_;
};

// A write that stopped inside a line (a full disk) leaves the file cut
// back to its last whole line; a file that cannot be cut (no regular
// file) keeps what went out.
void cutBack(int fd, std::uint64_t wholeLines) {
    if (::ftruncate(fd, static_cast<off_t>(wholeLines)) != 0) return;  // not a regular file: nothing to cut
}

bool writeAll(int fd, const char* bytes, std::size_t count, int& error) {
    while (count > 0) {
        const ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            error = done < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

}  // namespace

MonotonicTime::MonotonicTime() : startNs_(monotonicNs()) {}

std::uint64_t MonotonicTime::microseconds() {
    return static_cast<std::uint64_t>((monotonicNs() - startNs_) / 1000);
}

Recorder::Recorder(int fd, TimeSource& time) : fd_(fd), time_(time) {
    SignalsHeld held;
    pending_.reserve(initialRoom);
    published.fd = fd_;
    published.bytes = pending_.data();
    published.length.store(0);
    published.written.store(0);
    published.failed.store(false);
    published.ended = false;
    appendText(std::string(versionKeyword) + " " + std::to_string(formatVersion) + "\n");
}

Recorder::~Recorder() {
    SignalsHeld held;
    if (!ended_) writeOut();
    published.fd = -1;
    published.bytes = nullptr;
    published.length.store(0);
    if (fd_ >= 0) ::close(fd_);
}

void Recorder::header(const std::string& keyword, const std::string& rest) {
    appendText(keyword + (rest.empty() ? "" : " " + rest) + "\n");
}

void Recorder::appendBytes(const char* bytes, std::size_t count) {
    if (ended_) return;
    if (pending_.size() + count > pending_.capacity()) {
        if (!inBlock_) writeOut();
        if (pending_.size() + count > pending_.capacity()) {
            SignalsHeld held;
            pending_.reserve(2 * (pending_.size() + count));
            published.bytes = pending_.data();
        }
    }
    pending_.append(bytes, count);
    published.length.store(pending_.size());
}

// The common entries are formatted in place: no memory is taken for them
// while the program polls the drive.
void Recorder::append(const Entry& entry) {
    ++figures_.entries;
    published.lastUs.store(entry.us);
    const Line line = lineOf(entry);
    if (entry.text.empty() && entry.shown.empty()) {
        char quick[longestHead];
        appendBytes(quick, putEntry(quick, entry.us, line));
    } else {
        std::string text(longestHead + entry.shown.size() + entry.text.size(), '\0');
        appendBytes(text.data(), putEntry(text.data(), entry.us, line));
    }
}

void Recorder::closeWordRun() {
    if (run_.count == 0) return;
    if (run_.count < shortestWordRun) {
        for (std::uint32_t i = 0; i < run_.count; ++i) {
            Entry e;
            e.us = run_.us[i];
            e.kind = EntryKind::out16;
            e.port = run_.port;
            e.value = run_.words[i];
            append(e);
        }
    } else {
        Entry e;
        e.us = run_.firstUs;
        e.kind = EntryKind::words;
        e.port = run_.port;
        e.value = run_.count;
        e.hash = run_.hash;
        append(e);
    }
    run_ = WordRun{};
}

void Recorder::note(const Line& e) {
    switch (e.kind) {
    case EntryKind::pause: return pause(e.value);
    case EntryKind::waiting: return keyWaiting();
    case EntryKind::key: return key(static_cast<std::uint16_t>(e.value));
    case EntryKind::stage: return stage(static_cast<RunStage>(e.value));
    case EntryKind::access: return portAccess(static_cast<int>(e.value));
    case EntryKind::pci: return pci(e.pci, e.at, e.offset, e.port, e.value);
    default: return access(e.kind, e.port, e.value);
    }
}

void Recorder::access(EntryKind kind, std::uint16_t port, std::uint32_t value) {
    const std::uint64_t now = time_.microseconds();
    if (kind == EntryKind::out16) {
        if (run_.count > 0 && run_.port != port) closeWordRun();
        if (run_.count == 0) {
            run_.port = port;
            run_.firstUs = now;
        }
        if (run_.count < shortestWordRun) {
            run_.words[run_.count] = static_cast<std::uint16_t>(value);
            run_.us[run_.count] = now;
        }
        run_.hash = addWordToHash(run_.hash, static_cast<std::uint16_t>(value));
        ++run_.count;
        return;
    }
    closeWordRun();
    Entry e;
    e.us = now;
    e.kind = kind;
    e.port = port;
    e.value = value;
    append(e);
}

// An entry of the given kind, timed now, after the run of words that it
// ends.
Entry Recorder::stamped(EntryKind kind, std::uint32_t value) {
    closeWordRun();
    Entry e;
    e.us = time_.microseconds();
    e.kind = kind;
    e.value = value;
    return e;
}

void Recorder::pause(std::uint32_t milliseconds) {
    append(stamped(EntryKind::pause, milliseconds));
    if (!inBlock_) writeOut();
}

void Recorder::keyWaiting() {
    append(stamped(EntryKind::waiting));
}

void Recorder::key(std::uint16_t code) {
    append(stamped(EntryKind::key, code));
}

void Recorder::stage(RunStage stage) {
    append(stamped(EntryKind::stage, static_cast<std::uint32_t>(stage)));
    // Out before the block begins, and all of it once it has gone.
    inBlock_ = false;
    writeOut();
    inBlock_ = stage == RunStage::awaitingBlock;
}

void Recorder::portAccess(int answer) {
    portsGranted_ = answer == 0;
    append(stamped(EntryKind::access, static_cast<std::uint32_t>(answer)));  // the line keeps its low byte
    writeOut();  // before the first port is touched
}

void Recorder::pci(PciOp op, PciAddress at, std::uint8_t offset, std::uint16_t base, std::uint32_t value) {
    Entry e = stamped(EntryKind::pci);
    e.pci = op;
    e.at = at;
    e.offset = offset;
    e.port = base;
    e.value = value;
    append(e);
}

void Recorder::end(int exitCode, const std::string& message, const shown::Rows* rows) {
    if (ended_) return;
    Entry e = stamped(EntryKind::end, static_cast<std::uint32_t>(exitCode));  // the line keeps its low byte
    e.text = endMessage(message);
    if (rows != nullptr && rows->count > 0) e.shown = shownHex(*rows);
    append(e);
    inBlock_ = false;
    writeOut();
    if (writeError_ == 0 && fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL) writeError_ = errno;
    ended_ = true;
    published.ended = true;
}

// One write() of everything gathered.
void Recorder::writeOut() {
    if (pending_.empty()) return;
    SignalsHeld held;
    if (writeError_ == 0) {
        ++figures_.writes;
        if (writeAll(fd_, pending_.data(), pending_.size(), writeError_)) {
            figures_.bytesWritten += pending_.size();
            published.written.store(figures_.bytesWritten);
        } else {
            cutBack(fd_, figures_.bytesWritten);
            published.failed.store(true);
        }
    }
    pending_.clear();
    published.length.store(0);
}

void Recorder::discard(const char* path) {
    SignalsHeld held;
    pending_.clear();
    ended_ = true;
    published.ended = true;
    published.fd = -1;
    published.length.store(0);
    struct stat ours {}, named {};
    const bool same = fd_ >= 0 && fstat(fd_, &ours) == 0 && lstat(path, &named) == 0 && ours.st_dev == named.st_dev &&
                      ours.st_ino == named.st_ino;
    if (same) ::unlink(path);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void endRecordingFromSignal(int signal) {
    if (published.fd < 0 || published.ended || published.failed.load()) return;
    int ignored = 0;
    if (!writeAll(published.fd, published.bytes, published.length.load(), ignored)) {
        cutBack(published.fd, published.written.load());
        published.ended = true;
        return;
    }
    char message[40];
    std::size_t length = putName(message, "stopped by signal ");
    message[length + putDecimal(message + length, static_cast<std::uint64_t>(signal))] = '\0';
    Line end;
    end.kind = EntryKind::end;
    end.value = static_cast<std::uint32_t>(128 + signal);
    end.text = message;
    char line[longestHead + sizeof message];
    const std::size_t n = putEntry(line, published.lastUs.load(), end);
    if (!writeAll(published.fd, line, n, ignored))
        cutBack(published.fd, published.written.load() + published.length.load());
    ::fsync(published.fd);
    published.ended = true;
}

void LastLineOutput::write(const char* bytes, std::size_t count) {
    inner_.write(bytes, count);
    lines_.write(bytes, count);
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c == '\n' || c == '\r') {
            if (current_.find_first_not_of(' ') != std::string::npos) last_ = current_;
            current_.clear();
        } else if (current_.size() < longestLine / 2) {
            current_ += c;
        }
    }
}

std::string LastLineOutput::lastRow() const {
    return current_.find_first_not_of(' ') != std::string::npos ? current_ : last_;
}

}  // namespace qz::record
