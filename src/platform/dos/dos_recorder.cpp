#include "platform/dos/dos_recorder.h"

#include "platform/dos/machine/pit_clock.h"
#include "platform/dos/machine/tick_time.h"

namespace qz::dos {

namespace {

// More than a whole identification gathers between two pauses.
constexpr std::size_t bufferSize = 16384;
char buffer_[bufferSize];

}  // namespace

bool DosRecorder::create(const char* name) {
    if (!file_.create(name, true)) return false;
    startTicks_ = biosTicks();
    // The header only enters the buffer here; a full disk shows up later, in end.
    line("qzrecord 1");
    return true;
}

void DosRecorder::put(char c) {
    // writeOut empties the buffer even when the file takes nothing, so the store below stays in
    // bounds.
    if (used_ == bufferSize) writeOut();
    buffer_[used_++] = c;
}

void DosRecorder::text(const char* text) {
    for (; *text != '\0'; ++text) put(*text);
}

void DosRecorder::line(const char* text) {
    this->text(text);
    put('\n');
}

std::uint64_t DosRecorder::now() const { return tickMicroseconds(ticksSince(startTicks_, biosTicks())); }

// Straight into the buffer, which goes out first when the line might not
// fit: the longest message is a line of what qzinfo wrote.
void DosRecorder::write(const record::Line& line) {
    if (bufferSize - used_ < record::longestHead + shown::Lines::longestLine) writeOut();
    used_ += record::putEntry(buffer_ + used_, now(), line);
}

void DosRecorder::note(const record::Line& entry) {
    if (entry.kind == record::EntryKind::access) portsGranted_ = entry.value == 0;
    write(entry);
    if (entry.kind == record::EntryKind::pause) writeOut();
}

bool DosRecorder::end(int exitCode, const char* message, const shown::Rows& rows) {
    char shownText[shown::longestText + 1];
    shownText[shown::putRows(shownText, rows)] = '\0';
    record::Line line;
    line.kind = record::EntryKind::end;
    line.value = static_cast<std::uint32_t>(exitCode);
    line.shown = shownText + record::textLength(record::shownMark);
    line.text = message;
    write(line);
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

void LastLineKeeper::write(const char* bytes, std::size_t count) {
    out_.write(bytes, count);
    lines_.write(bytes, count);
}

}  // namespace qz::dos
