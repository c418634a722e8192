/*
 * Turns the text of a recording into entries and header lines, and entries back into text. A file
 * is opened, measured and read whole, then parsed line by line: a version line first, then header
 * lines, then entries, each split at its blanks and checked field by field before it is kept. The
 * first line that breaks a rule stops the parse and gives its number and the reason. Writing goes
 * through putEntry, so the reader must accept what that function's pictures produce. The remaining
 * functions prepare and compare the rows and the message of an end entry.
 */
#include "recording/reader.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/files/regular_file.h"

namespace qz::record {

namespace {

// program NAME VERSION HOST; kernel TEXT; controller ...; image NAME SIZE
// CODE; arguments WORDS.
constexpr const char* headerKeywords[] = {"program", "kernel", "controller", "image", "arguments", "confirmed"};

// --- reading --------------------------------------------------------------

std::vector<std::string> fieldsOf(const std::string& line, bool& singleBlanks) {
    // Splits at every single blank, so two blanks in a row, or one at either end, give an empty
    // field and clear singleBlanks: "5 end " becomes "5", "end" and "". There is at least one
    // field even for an empty line, which lets callers use fields[0] without a check.
    std::vector<std::string> fields;
    singleBlanks = true;
    std::size_t from = 0;
    while (from <= line.size()) {
        const std::size_t blank = line.find(' ', from);
        const std::size_t to = blank == std::string::npos ? line.size() : blank;
        if (to == from) singleBlanks = false;
        fields.push_back(line.substr(from, to - from));
        if (blank == std::string::npos) break;
        from = blank + 1;
    }
    return fields;
}

// Takes plain digits alone: no sign, no blank, no upper-case hex. Leading zeros pass as long as
// the text has at most 20 characters, the length of the largest 64-bit decimal. On failure `value`
// keeps what it held.
bool parseNumber(const std::string& text, int base, std::uint64_t largest, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t n = 0;
    for (char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else return false;
        // Tests before multiplying, so n can neither pass `largest` nor wrap. With largest 255 and
        // n at 25, a 5 passes because (255 - 5) / 10 is 25, while a 6 fails because (255 - 6) / 10
        // is 24. The first half keeps the subtraction from going below zero when largest is less
        // than the digit, as with 0|1 answers.
        if (digit > largest || n > (largest - digit) / static_cast<unsigned>(base)) return false;
        n = n * static_cast<unsigned>(base) + digit;
    }
    value = n;
    return true;
}

// Checks the fields of one line and fills one Entry. Both are held by reference and must outlive
// the reader. On failure the entry may be partly filled, so the caller drops it.
class EntryReader {
public:
    EntryReader(const std::vector<std::string>& fields, Entry& entry) : fields_(fields), entry_(entry) {}

    // Empty when the entry is sound; otherwise why not.
    std::string read();

private:
    // `count` includes the time and the kind. The message uses fields_[1], so read() must have
    // made sure of two fields first. Callers run this before touching later fields, since number()
    // and bad() index without a check.
    std::string wantFields(std::size_t count, const char* shape) {
        if (fields_.size() == count) return "";
        return std::string(fields_.size() < count ? "too few" : "too many") + " fields: a " + fields_[1] +
               " entry is 'TIME " + shape + "'";
    }
    bool number(std::size_t at, int base, std::uint64_t largest, std::uint64_t& value) {
        return parseNumber(fields_[at], base, largest, value);
    }
    std::string bad(std::size_t at, const char* wanted) { return "'" + fields_[at] + "' is not " + wanted; }

    // Each of these returns an empty string for success or the reason for refusal, as read() does.
    std::string port(std::size_t at);
    std::string access();
    std::string words();
    std::string end();
    std::string pci();

    const std::vector<std::string>& fields_;
    Entry& entry_;
};

std::string EntryReader::read() {
    std::uint64_t n = 0;
    // Half of the 64-bit range is the limit, so a time also fits a signed 64-bit number.
    if (!number(0, 10, UINT64_MAX >> 1, n)) return bad(0, "a time in microseconds");
    entry_.us = n;
    if (fields_.size() < 2) return "an entry with a time and nothing else";
    const std::string& kind = fields_[1];
    // The names come from the same table that writes the lines, so a kind's spelling is changed in
    // one place. All pci entries match plain "pci" here; pci() then looks at the next field.
    if (!kindNamed(kind.c_str(), entry_.kind)) return "unknown entry '" + kind + "'";
    switch (entry_.kind) {
    case EntryKind::in8:
    case EntryKind::out8:
    case EntryKind::in16:
    case EntryKind::out16: return access();
    case EntryKind::words: return words();
    case EntryKind::pause:
        if (std::string why = wantFields(3, "pause MS"); !why.empty()) return why;
        if (!number(2, 10, UINT32_MAX, n)) return bad(2, "a pause in milliseconds (0 to 4294967295)");
        entry_.value = static_cast<std::uint32_t>(n);
        return "";
    case EntryKind::waiting: return wantFields(2, "waiting");
    case EntryKind::key:
        if (std::string why = wantFields(3, "key CODE"); !why.empty()) return why;
        if (!number(2, 10, 0xFFFF, n)) return bad(2, "a key code (0 to 65535)");
        entry_.value = static_cast<std::uint32_t>(n);
        return "";
    case EntryKind::stage: {
        if (std::string why = wantFields(3, "stage NAME"); !why.empty()) return why;
        RunStage stage{};
        if (!parseStage(fields_[2], stage)) return "unknown stage '" + fields_[2] + "'";
        // The stage is kept as its number, not in the entry's text; lineOf turns it back into the
        // name for writing.
        entry_.value = static_cast<std::uint32_t>(stage);
        return "";
    }
    case EntryKind::access:
        if (std::string why = wantFields(3, "access CODE"); !why.empty()) return why;
        if (!number(2, 10, 255, n)) return bad(2, "an answer to the port request (0 to 255)");
        entry_.value = static_cast<std::uint32_t>(n);
        return "";
    case EntryKind::end: return end();
    case EntryKind::pci: return pci();
    }
    return "unknown entry '" + kind + "'";
}

std::string EntryReader::port(std::size_t at) {
    std::uint64_t n = 0;
    // The writer puts at least three digits, but shorter ports are read too, so 1f6, 01f6 and 3
    // are all ports.
    if (fields_[at].size() > 4 || !number(at, 16, 0xFFFF, n)) return bad(at, "a port (1 to 4 lower-case hex digits)");
    entry_.port = static_cast<std::uint16_t>(n);
    return "";
}

std::string EntryReader::access() {
    if (std::string why = wantFields(4, "OP PORT VALUE"); !why.empty()) return why;
    if (std::string why = port(2); !why.empty()) return why;
    const bool wide = isWide(entry_.kind);
    std::uint64_t n = 0;
    // The exact width sets the range: two hex digits cannot pass ff, so the common limit of ffff
    // serves bytes as well. It also refuses a byte value on a 16-bit access, and the reverse.
    if (fields_[3].size() != (wide ? 4u : 2u) || !number(3, 16, 0xFFFF, n))
        return bad(3, wide ? "a word (4 lower-case hex digits)" : "a byte (2 lower-case hex digits)");
    entry_.value = static_cast<std::uint32_t>(n);
    return "";
}

std::string EntryReader::words() {
    if (std::string why = wantFields(5, "words PORT COUNT HASH"); !why.empty()) return why;
    if (std::string why = port(2); !why.empty()) return why;
    std::uint64_t n = 0;
    // Shorter runs are written as one out16 line each, so a words entry below shortestWordRun is
    // refused. `n` is looked at only after number() has set it.
    if (!number(3, 10, 0xFFFFFFFFu, n) || n < shortestWordRun)
        return bad(3, "a count of words (16 or more)");
    entry_.value = static_cast<std::uint32_t>(n);
    if (fields_[4].size() != 8 || !number(4, 16, 0xFFFFFFFFu, n)) return bad(4, "a hash (8 lower-case hex digits)");
    // The hash is stored as given; the words themselves are not in the line, so there is nothing
    // here to check it against.
    entry_.hash = static_cast<std::uint32_t>(n);
    return "";
}

bool isShownRows(const std::string& hex) {
    // Four digits make a row, so 00ff0100 is two rows. An empty text is refused, which makes a
    // bare mark with no digits an error.
    if (hex.empty() || hex.size() % 4 != 0 || hex.size() > 4 * shown::mostRows) return false;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string EntryReader::end() {
    if (fields_.size() < 3) return "too few fields: an end entry is 'TIME end CODE [shown:ROWS] [MESSAGE]'";
    std::uint64_t n = 0;
    if (!number(2, 10, 255, n)) return bad(2, "an exit code (0 to 255)");
    entry_.value = static_cast<std::uint32_t>(n);
    std::size_t message = 3;
    // Only the field right after the exit code can hold the rows; the mark anywhere later is part
    // of the message. For "end 0 shown:00ff Update Complete" shown becomes "00ff" and the message
    // starts at field 4.
    if (fields_.size() > 3 && fields_[3].rfind(shownMark, 0) == 0) {
        entry_.shown = fields_[3].substr(std::strlen(shownMark));
        if (!isShownRows(entry_.shown)) return bad(3, "what the run showed (shown: and 4 hex digits a row, 1 to 25 rows)");
        message = 4;
    }
    // Joining with one blank gives back the message exactly, because parseRecording has already
    // refused entries with blanks doubled or at the end.
    for (std::size_t i = message; i < fields_.size(); ++i) entry_.text += (i > message ? " " : "") + fields_[i];
    return "";
}

// TIME pci present 0|1, TIME pci lastbus N, TIME pci read BB:DD.F OFFSET
// VALUE, TIME pci mayuse BB:DD.F CHANNEL BASE 0|1.
bool parsePciAddress(const std::string& text, PciAddress& at) {
    std::uint64_t bus = 0, device = 0, function = 0;
    // The length is tested first, so the fixed positions below exist. In 00:01.1 the bus is at 0,
    // the device at 3 and the function at 6; all three are hex, and `at` is set only when all of
    // them fit.
    if (text.size() != 7 || text[2] != ':' || text[5] != '.') return false;
    if (!parseNumber(text.substr(0, 2), 16, 0xFF, bus) || !parseNumber(text.substr(3, 2), 16, 0x1F, device) ||
        !parseNumber(text.substr(6, 1), 16, 7, function))
        return false;
    at = PciAddress{static_cast<std::uint8_t>(bus), static_cast<std::uint8_t>(device),
                    static_cast<std::uint8_t>(function)};
    return true;
}

std::string EntryReader::pci() {
    if (fields_.size() < 3) return "too few fields: a pci entry is 'TIME pci present|lastbus|read|mayuse ...'";
    const std::string& op = fields_[2];
    std::uint64_t n = 0;
    if (op == "present" || op == "lastbus") {
        entry_.pci = op == "present" ? PciOp::present : PciOp::lastBus;
        if (std::string why = wantFields(4, op == "present" ? "pci present 0|1" : "pci lastbus N"); !why.empty())
            return why;
        // One branch serves both forms: an answer is 0 or 1, a bus goes up to 255.
        if (!number(3, 10, op == "present" ? 1 : 255, n)) return bad(3, op == "present" ? "0 or 1" : "a bus (0 to 255)");
        entry_.value = static_cast<std::uint32_t>(n);
        return "";
    }
    if (op != "read" && op != "mayuse") return "unknown pci entry '" + op + "'";
    const bool read = op == "read";
    entry_.pci = read ? PciOp::read : PciOp::mayUse;
    // A read has six fields and a mayuse seven, with time, "pci" and the operation counted.
    if (std::string why = wantFields(read ? 6 : 7, read ? "pci read BB:DD.F OFFSET VALUE" : "pci mayuse BB:DD.F CHANNEL BASE 0|1");
        !why.empty())
        return why;
    if (!parsePciAddress(fields_[3], entry_.at)) return bad(3, "a PCI function such as 00:01.1");
    if (read) {
        // fc is the last dword of a 256-byte configuration space. An offset such as 42 is refused
        // because it is not the start of a dword.
        if (fields_[4].size() != 2 || !number(4, 16, 0xFC, n) || n % 4 != 0)
            return bad(4, "a dword's offset (2 hex digits, a multiple of 4)");
        entry_.offset = static_cast<std::uint8_t>(n);
        if (fields_[5].size() != 8 || !number(5, 16, 0xFFFFFFFFu, n)) return bad(5, "a dword (8 lower-case hex digits)");
        entry_.value = static_cast<std::uint32_t>(n);
        return "";
    }
    if (!number(4, 10, 1, n)) return bad(4, "a channel (0 or 1)");
    // The channel shares the offset field with reads; entry_.pci tells which meaning holds.
    entry_.offset = static_cast<std::uint8_t>(n);
    if (std::string why = port(5); !why.empty()) return why;
    if (!number(6, 10, 1, n)) return bad(6, "0 or 1");
    entry_.value = static_cast<std::uint32_t>(n);
    return "";
}

bool isLowerWord(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < 'a' || c > 'z') return false;
    return true;
}

}  // namespace

// The Line borrows its texts from `e`, so the entry must stay alive and unchanged while the Line
// is used. Texts that are empty are written as nothing.
Line lineOf(const Entry& e) {
    Line line;
    line.kind = e.kind;
    line.port = e.port;
    line.value = e.value;
    line.hash = e.hash;
    line.pci = e.pci;
    line.at = e.at;
    line.offset = e.offset;
    line.shown = e.shown.c_str();
    line.text = e.kind == EntryKind::stage ? stageName(static_cast<RunStage>(e.value)) : e.text.c_str();
    return line;
}

bool parseStage(const std::string& name, RunStage& stage) { return stageNamed(name.c_str(), stage); }

std::string formatEntry(const Entry& entry) {
    // putEntry checks no bounds, so the room is made beforehand: the head and both texts. A
    // stage's name is not in entry.text and has to fit within longestHead.
    std::string line(longestHead + entry.shown.size() + entry.text.size(), '\0');
    // The count includes the line feed, which is cut off here; whoever writes a file has to add it
    // again, since parseRecording refuses a line without one.
    line.resize(putEntry(line.data(), entry.us, lineOf(entry)) - 1);
    return line;
}

// The line without its time and the blank after it.
std::string describeEntry(const Entry& entry) {
    // A time holds no blank, so the first one ends it: "41 in8 1f7 50" becomes "in8 1f7 50".
    const std::string line = formatEntry(entry);
    return line.substr(line.find(' ') + 1);
}

std::string shownHex(const shown::Rows& rows) {
    char text[shown::longestText];
    const std::size_t n = shown::putRows(text, rows);
    const std::size_t mark = std::strlen(shownMark);
    // Leaves the mark out, so the result has the same form as Entry::shown and can go to
    // firstDifferentRow.
    return std::string(text + mark, n - mark);
}

// Rows count from 1, and 0 means no difference. With 00010002 recorded and 0001 shown, the longer
// text gives two rows and the answer is 2.
int firstDifferentRow(const std::string& recorded, const std::string& shown) {
    const std::size_t rows = (recorded.size() > shown.size() ? recorded.size() : shown.size()) / 4;
    // A row one of them lacks differs too.
    const auto row = [](const std::string& hex, std::size_t at) -> std::string { return 4 * at < hex.size() ? hex.substr(4 * at, 4) : ""; };
    for (std::size_t at = 0; at < rows; ++at)
        if (row(recorded, at) != row(shown, at)) return static_cast<int>(at) + 1;
    return 0;
}

std::string endMessage(const std::string& text) {
    std::string message;
    for (char c : text) {
        // Line ends and tabs become blanks before other control characters are dropped; otherwise
        // the words on either side would run together. "Update\r\n  Complete !!\n" becomes "Update
        // Complete !!", whose single blanks the reader accepts in an end entry.
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        // The cast keeps bytes above 7f, which would be negative where char is signed and be
        // dropped.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        if (c == ' ' && (message.empty() || message.back() == ' ')) continue;
        message += c;
    }
    while (!message.empty() && message.back() == ' ') message.pop_back();
    return message;
}

// The first line with the keyword wins. An empty result means either no such line or one without
// text; hasHeader tells these apart.
std::string Recording::headerValue(const std::string& keyword) const {
    for (const HeaderLine& line : header)
        if (line.keyword == keyword) return line.rest;
    return "";
}

bool Recording::hasHeader(const std::string& keyword) const {
    for (const HeaderLine& line : header)
        if (line.keyword == keyword) return true;
    return false;
}

bool isHeaderKeyword(const std::string& keyword) {
    for (const char* known : headerKeywords)
        if (keyword == known) return true;
    return false;
}

ParseResult parseRecording(const std::string& text, Recording& recording) {
    recording = Recording{};
    if (text.size() > largestFile) return {false, 0, "the recording is bigger than 32 MiB"};
    std::size_t lineNumber = 0;
    std::size_t from = 0;
    bool ended = false;
    while (from < text.size()) {
        ++lineNumber;
        const std::size_t newline = text.find('\n', from);
        const std::size_t to = newline == std::string::npos ? text.size() : newline;
        // Measured before a carriage return is taken off, so that character counts towards the
        // limit.
        if (to - from > longestLine) return {false, lineNumber, "the line is longer than 400 characters"};
        std::string line = text.substr(from, to - from);
        // Even a last line that looks whole is refused without its line feed: "pause 10" could be
        // the start of "pause 1000".
        if (newline == std::string::npos) return {false, lineNumber, "the line is cut short: it has no line end"};
        from = newline + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a file that went through DOS
        // The length 3 is needed because the set begins with a null character, which would
        // otherwise end it at once.
        if (line.find_first_of(std::string("\0\t\r", 3)) != std::string::npos)
            return {false, lineNumber, "the line holds a control character"};
        if (line.empty()) return {false, lineNumber, "an empty line"};
        bool singleBlanks = true;
        // A line after the first that starts with a blank has an empty field 0. Its [0] is then
        // the string's closing null, so the line does not count as an entry and the header check
        // refuses it.
        const std::vector<std::string> fields = fieldsOf(line, singleBlanks);
        // A header line's text is free (a kernel's version has runs of
        // blanks); the version line's and the entries' fields are not.
        const bool isEntry = fields[0][0] >= '0' && fields[0][0] <= '9';
        if ((lineNumber == 1 || isEntry) && !singleBlanks)
            return {false, lineNumber, "the fields are not one blank apart"};
        if (lineNumber == 1) {
            std::uint64_t version = 0;
            if (fields.size() != 2 || fields[0] != versionKeyword)
                return {false, 1, "not a recording: the first line is not 'qzrecord VERSION'"};
            if (!parseNumber(fields[1], 10, 1000000, version)) return {false, 1, "'" + fields[1] + "' is not a version"};
            recording.version = static_cast<int>(version);
            if (recording.version != formatVersion)
                return {false, 1, "the recording is of format " + fields[1] + "; this program reads format 1"};
            continue;
        }
        // Nothing may follow the end entry, but the entry itself is not required: a recording that
        // stops earlier is still accepted.
        if (ended) return {false, lineNumber, "a line after the end entry"};
        if (isEntry) {
            Entry entry;
            if (std::string why = EntryReader(fields, entry).read(); !why.empty()) return {false, lineNumber, why};
            ended = entry.kind == EntryKind::end;
            recording.entries.push_back(std::move(entry));
            // Kept in step with entries: the same index gives the entry and the line it came from.
            recording.lineOfEntry.push_back(lineNumber);
            continue;
        }
        if (!recording.entries.empty()) return {false, lineNumber, "a header line among the entries"};
        if (fields[0].empty() || !isLowerWord(fields[0]) || !isHeaderKeyword(fields[0]))
            return {false, lineNumber, "unknown header line '" + fields[0] + "'"};
        // Taken from the line rather than the fields, so runs of blanks in the text survive. A
        // keyword alone gives an empty text.
        recording.header.push_back({fields[0], line.size() > fields[0].size() ? line.substr(fields[0].size() + 1) : ""});
    }
    if (lineNumber == 0) return {false, 0, "the recording is empty"};
    if (!recording.hasHeader("program")) return {false, 0, "the header has no program line"};
    return {true, 0, ""};
}

ParseResult readRecordingFile(const std::string& path, Recording& recording) {
    recording = Recording{};
    // Judged before it is opened: a FIFO with no writer would hold the
    // open forever, and a device's open can act.
    std::string why;
    const int fd = linux_host::openRegularFile(path.c_str(), why);
    // A filled `why` means the file was refused for what it is; an empty one leaves the reason in
    // errno.
    if (fd < 0 && !why.empty()) return {false, 0, path + " " + why};
    if (fd < 0) return {false, 0, std::string("cannot read ") + path + ": " + std::strerror(errno)};
    struct stat about {};
    if (fstat(fd, &about) != 0) {
        ::close(fd);
        return {false, 0, std::string("cannot read ") + path + ": " + std::strerror(errno)};
    }
    // Checked before the buffer is made, so that a huge file does not claim its size in memory
    // first.
    if (static_cast<unsigned long long>(about.st_size) > largestFile) {
        ::close(fd);
        return {false, 0, path + " is bigger than 32 MiB: no recording is that long"};
    }
    std::string text(static_cast<std::size_t>(about.st_size), '\0');
    std::size_t got = 0;
    // A read may give less than was asked, so the loop goes on until the size from fstat is
    // reached. An interrupted read is tried again, and 0 means the file has become shorter since.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Drops the zero bytes at the end that no read filled, so they are not parsed as text.
    text.resize(got);
    return parseRecording(text, recording);
}

}  // namespace qz::record
