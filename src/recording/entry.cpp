#include "recording/entry.h"

#include "run/text/plain_text.h"

namespace qz::record {

namespace {

// Each kind's name, and the rest of its line as a picture of it. A letter
// stands for a field; a number's letter is followed by a digit, its least
// count of lower-case hex digits (more when the number needs them), or 0
// for decimal. Any other character stands for itself.
//   p  the port       v  the value        h  the hash        o  the offset
//   b  the value's low byte (an exit code, or the answer to the port request)
//   B D F  the PCI function's bus, device and function
//   t  the text (a stage's name)
//   s m  the end entry's rows of what the run showed after "shown:", and
//        its message, each after a blank when it has them
// In the order of EntryKind; a pci entry takes its name and its picture
// from its PciOp.
struct Form {
    const char* name;
    const char* fields;
};

constexpr Form kindForms[] = {
    {"in8", " p3 v2"},      {"out8", " p3 v2"},  {"in16", " p3 v4"},  {"out16", " p3 v4"},
    {"words", " p3 v0 h8"}, {"pause", " v0"},    {"waiting", ""},     {"key", " v0"},
    {"stage", " t"},        {"access", " b0"},   {"end", " b0sm"},    {"pci", ""},
};
constexpr std::size_t kindCount = sizeof kindForms / sizeof kindForms[0];

// A pci entry's name and picture, in the order of PciOp.
constexpr Form pciForms[] = {{"pci present", " v0"},
                             {"pci lastbus", " v0"},
                             {"pci read", " B2:D2.F1 o2 v8"},
                             {"pci mayuse", " B2:D2.F1 o0 p3 v0"}};
constexpr std::size_t pciCount = sizeof pciForms / sizeof pciForms[0];

constexpr Form unknownForm = {"?", ""};

// In the order of RunStage. An array of its own, not pointers into the
// file's strings, so that a program that records no stages links none of it.
constexpr char stageNames[][16] = {"beforeCommand", "noDriveAnswered", "awaitingBlock",
                                   "blockSent",     "stoppedWaiting",  "driveEnded"};
constexpr std::size_t stageCount = sizeof stageNames / sizeof stageNames[0];

// Each piece writes at `out` and gives the end of what it wrote.
//
// A number: at least `least` digits (at most 9) in `base`, 10 or 16 in
// lower case, more when the number needs them. One routine for both
// bases, because QZINFO.COM counts its bytes.
char* numberAt(char* out, std::uint32_t n, unsigned base, unsigned least) {
    char digits[10];
    char* at = digits + sizeof digits;
    do {
        *--at = "0123456789abcdef"[n % base];
        n /= base;
    } while (n != 0 || digits + sizeof digits - at < static_cast<int>(least));
    while (at != digits + sizeof digits) *out++ = *at++;
    return out;
}

char* nameAt(char* out, const char* name) {
    while (*name != '\0') *out++ = *name++;
    return out;
}

std::uint32_t numberOf(char what, const Line& e) {
    switch (what) {
    case 'p': return e.port;
    case 'h': return e.hash;
    case 'o': return e.offset;
    case 'b': return e.value & 0xFF;
    case 'B': return e.at.bus;
    case 'D': return e.at.device;
    case 'F': return e.at.function;
    default: return e.value;
    }
}

// A text of the end entry after its blank and its mark; nothing when it
// is empty.
char* textAt(char* out, const char* mark, const char* text) {
    if (textLength(text) == 0) return out;
    *out++ = ' ';
    return nameAt(nameAt(out, mark), text);
}

// The line after the kind's name, as its picture shows it.
char* fieldsAt(char* out, const char* picture, const Line& e) {
    for (; *picture != '\0'; ++picture) {
        const char what = *picture;
        if (what == 't') {
            if (e.text != nullptr) out = nameAt(out, e.text);
        } else if (what == 's') {
            out = textAt(out, shownMark, e.shown);
        } else if (what == 'm') {
            out = textAt(out, "", e.text);
        } else if ((what >= 'a' && what <= 'z') || (what >= 'A' && what <= 'Z')) {
            const unsigned digits = static_cast<unsigned>(*++picture - '0');
            out = numberAt(out, numberOf(what, e), digits == 0 ? 10 : 16, digits);
        } else {
            *out++ = what;
        }
    }
    return out;
}

const Form& formOf(EntryKind kind) {
    const auto at = static_cast<std::size_t>(kind);
    return at < kindCount ? kindForms[at] : unknownForm;
}

const Form& formOf(const Line& line) {
    const auto op = static_cast<std::size_t>(line.pci);
    if (line.kind == EntryKind::pci) return op < pciCount ? pciForms[op] : unknownForm;
    return formOf(line.kind);
}

// The line after its time and blank, with its line feed.
std::size_t putUntimed(char* start, char* out, const Line& line) {
    const Form& form = formOf(line);
    out = fieldsAt(nameAt(out, form.name), form.fields, line);
    *out++ = '\n';
    return static_cast<std::size_t>(out - start);
}

}  // namespace

bool isPortAccess(EntryKind kind) { return kind <= EntryKind::out16; }
bool isWrite(EntryKind kind) { return kind == EntryKind::out8 || kind == EntryKind::out16; }
bool isWide(EntryKind kind) { return kind == EntryKind::in16 || kind == EntryKind::out16; }

const char* kindName(EntryKind kind) { return formOf(kind).name; }

bool kindNamed(const char* name, EntryKind& kind) {
    for (std::size_t at = 0; at < kindCount; ++at) {
        if (sameText(name, kindForms[at].name)) {
            kind = static_cast<EntryKind>(at);
            return true;
        }
    }
    return false;
}

const char* stageName(RunStage stage) {
    const auto at = static_cast<std::size_t>(stage);
    return at < stageCount ? stageNames[at] : "?";
}

bool stageNamed(const char* name, RunStage& stage) {
    for (std::size_t at = 0; at < stageCount; ++at) {
        if (sameText(name, stageNames[at])) {
            stage = static_cast<RunStage>(at);
            return true;
        }
    }
    return false;
}

std::uint32_t addWordToHash(std::uint32_t hash, std::uint16_t word) {
    constexpr std::uint32_t prime = 16777619u;
    hash = (hash ^ (word & 0xFFu)) * prime;
    return (hash ^ (word >> 8)) * prime;
}

std::size_t textLength(const char* text) {
    std::size_t n = 0;
    if (text != nullptr)
        while (text[n] != '\0') ++n;
    return n;
}

std::size_t putEntry(char* out, std::uint64_t us, const Line& line) {
    const std::size_t n = putDecimal(out, us);
    out[n] = ' ';
    return putUntimed(out, out + n + 1, line);
}

// Divided by ten a 16-bit piece at a time: the DOS programs link no helper
// for 64-bit division.
std::size_t putDecimal(char* out, std::uint64_t n) {
    std::uint16_t pieces[4] = {static_cast<std::uint16_t>(n >> 48), static_cast<std::uint16_t>(n >> 32),
                               static_cast<std::uint16_t>(n >> 16), static_cast<std::uint16_t>(n)};
    char digits[20];
    std::size_t count = 0;
    bool more = true;
    while (more) {
        std::uint32_t rest = 0;
        more = false;
        for (std::uint16_t& piece : pieces) {
            const std::uint32_t part = (rest << 16) | piece;
            piece = static_cast<std::uint16_t>(part / 10);
            rest = part % 10;
            more = more || piece != 0;
        }
        digits[count++] = static_cast<char>('0' + rest);
    }
    for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    return count;
}

std::size_t putName(char* out, const char* name) { return static_cast<std::size_t>(nameAt(out, name) - out); }

}  // namespace qz::record
