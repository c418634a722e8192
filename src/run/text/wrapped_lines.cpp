#include "run/text/wrapped_lines.h"

namespace qz {

void WrappedLines::write(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) take(bytes[i]);
}

void WrappedLines::endPrompt() {
    // The row may hold one character past full (its last is not judged
    // until the next comes): it breaks now, or the row that goes on after
    // the answer would start past its end.
    while (shown_ + length_ > columns_) breakRow();
    out_.write(row_, length_);
    shown_ += length_;
    length_ = 0;
    continued_ = false;
}

void WrappedLines::take(char c) {
    if (c == '\n') {
        endLine();
        return;
    }
    bool split = true;
    bool blankBreak = false;
    if (escapeStart_) {
        escapeStart_ = false;
        escapeLeft_ = c == 'x' ? 2 : 0;
        split = false;
    } else if (escapeLeft_ > 0) {
        --escapeLeft_;
        split = false;
    } else if (inQuotes_ && c == '\\') {
        escapeStart_ = true;
    } else if (c == '"') {
        // A field keeps the word that names it.
        if (!inQuotes_ && length_ > 0 && row_[length_ - 1] == ' ') blankBreaks_[length_ - 1] = false;
        inQuotes_ = !inQuotes_;
    } else if (c == ' ' && !inQuotes_) {
        blankBreak = true;
    } else if (c == glue) {
        c = ' ';
    }
    row_[length_] = c;
    blankBreaks_[length_] = blankBreak;
    splits_[length_] = split;
    ++length_;
    while (shown_ + length_ >= columns_ + 2) breakRow();
}

// The row is past full (two characters, or one at the end of the line): it
// ends at the last blank between
// words that leaves it within the columns (the blank is dropped), else at
// the last character that does not sit inside an escape.
void WrappedLines::breakRow() {
    const std::size_t room = columns_ - shown_;
    // A row ends only after something of its own, except the row of a
    // question, whose words are on the console already.
    const std::size_t first = shown_ > 0 ? 0 : (continued_ ? indent + 1 : 1);
    for (std::size_t end = room + 1; end-- > first;) {
        if (!blankBreaks_[end]) continue;
        writeRow(end);
        keepFrom(end + 1);
        return;
    }
    std::size_t end = room;
    while (end > first && !splits_[end]) --end;
    writeRow(end);
    keepFrom(end);
}

void WrappedLines::writeRow(std::size_t end) {
    out_.write(row_, end);
    out_.write("\n", 1);
    shown_ = 0;
}

void WrappedLines::keepFrom(std::size_t from) {
    const std::size_t kept = length_ - from;
    char rest[capacity];
    bool restBreaks[capacity];
    bool restSplits[capacity];
    for (std::size_t i = 0; i < kept; ++i) {
        rest[i] = row_[from + i];
        restBreaks[i] = blankBreaks_[from + i];
        restSplits[i] = splits_[from + i];
    }
    for (std::size_t i = 0; i < indent; ++i) {
        row_[i] = ' ';
        blankBreaks_[i] = false;
        splits_[i] = false;
    }
    for (std::size_t i = 0; i < kept; ++i) {
        row_[indent + i] = rest[i];
        blankBreaks_[indent + i] = restBreaks[i];
        splits_[indent + i] = restSplits[i];
    }
    length_ = indent + kept;
    continued_ = true;
}

void WrappedLines::endLine() {
    // A blank at the end of a line shows nothing, and a line of one
    // column too many still breaks.
    while (shown_ + length_ > columns_ && length_ > 0 && row_[length_ - 1] == ' ') --length_;
    while (shown_ + length_ > columns_) breakRow();
    out_.write(row_, length_);
    out_.write("\n", 1);
    length_ = 0;
    shown_ = 0;
    continued_ = false;
    inQuotes_ = false;
    escapeLeft_ = 0;
    escapeStart_ = false;
}

}  // namespace qz
