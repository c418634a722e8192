#include "recording/entry.h"

namespace qz::record {

namespace {

// Each kind's name and its fields after it, each after a blank: a letter
// for what the field shows, and for a number a digit, its least count of
// lower-case hex digits (more when the number needs them), 0 for decimal:
//   p  the port       v  the value        h  the hash        o  the offset
//   f  the PCI function, BB:DD.F          s  the stage's name
// In the order of EntryKind; a pci entry takes its name and fields from
// its PciOp, and an end entry has "shown:" and the rows, then the message,
// each when it has them.
struct Form {
    const char* name;
    const char* fields;
};

constexpr Form kindForms[] = {
    {"in8", "p3v2"},  {"out8", "p3v2"},    {"in16", "p3v4"}, {"out16", "p3v4"}, {"words", "p3v0h8"}, {"pause", "v0"},
    {"waiting", ""},  {"key", "v0"},       {"stage", "s"},   {"access", "v0"},  {"end", "v0"},       {"pci", ""},
};
constexpr std::size_t kindCount = sizeof kindForms / sizeof kindForms[0];

// A pci entry's name and fields, in the order of PciOp.
constexpr Form pciForms[] = {
    {"pci present", "v0"}, {"pci lastbus", "v0"}, {"pci read", "fo2v8"}, {"pci mayuse", "fo0p3v0"}};
constexpr std::size_t pciCount = sizeof pciForms / sizeof pciForms[0];

constexpr Form unknownForm = {"?", ""};

// In the order of RunStage.
constexpr const char* stageNames[] = {"beforeCommand",  "noDriveAnswered", "awaitingBlock",
                                      "blockSent",      "stoppedWaiting",  "driveEnded"};
constexpr std::size_t stageCount = sizeof stageNames / sizeof stageNames[0];

bool sameName(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

std::size_t putFunction(char* out, PciAddress at) {
    std::size_t n = putHex(out, at.bus, 2);
    out[n++] = ':';
    n += putHex(out + n, at.device, 2);
    out[n++] = '.';
    return n + putHex(out + n, at.function, 1);
}

std::uint32_t numberOf(char what, const Line& e) {
    switch (what) {
    case 'p': return e.port;
    case 'h': return e.hash;
    case 'o': return e.offset;
    default: return e.value;
    }
}

// The fields, each after its blank.
std::size_t putFields(char* out, const char* fields, const Line& e) {
    std::size_t n = 0;
    while (*fields != '\0') {
        const char what = *fields++;
        out[n++] = ' ';
        if (what == 'f') {
            n += putFunction(out + n, e.at);
        } else if (what == 's') {
            n += putName(out + n, stageName(static_cast<RunStage>(e.value)));
        } else {
            const std::size_t digits = static_cast<std::size_t>(*fields++ - '0');
            const std::uint32_t number = numberOf(what, e);
            n += digits == 0 ? putDecimal(out + n, number) : putHex(out + n, number, digits);
        }
    }
    return n;
}

// A text of the end entry after its blank and its mark; nothing when it
// is empty.
std::size_t putText(char* out, const char* mark, const char* text) {
    if (textLength(text) == 0) return 0;
    out[0] = ' ';
    const std::size_t n = 1 + putName(out + 1, mark);
    return n + putName(out + n, text);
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

}  // namespace

bool isPortAccess(EntryKind kind) { return kind <= EntryKind::out16; }
bool isWrite(EntryKind kind) { return kind == EntryKind::out8 || kind == EntryKind::out16; }
bool isWide(EntryKind kind) { return kind == EntryKind::in16 || kind == EntryKind::out16; }

const char* kindName(EntryKind kind) { return formOf(kind).name; }

bool kindNamed(const char* name, EntryKind& kind) {
    for (std::size_t at = 0; at < kindCount; ++at) {
        if (sameName(name, kindForms[at].name)) {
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
        if (sameName(name, stageNames[at])) {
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
    std::size_t n = putDecimal(out, us);
    out[n++] = ' ';
    const Form& form = formOf(line);
    n += putName(out + n, form.name);
    n += putFields(out + n, form.fields, line);
    if (line.kind == EntryKind::end) {
        n += putText(out + n, shownMark, line.shown);
        n += putText(out + n, "", line.text);
    }
    out[n++] = '\n';
    return n;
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

std::size_t putName(char* out, const char* name) {
    std::size_t n = 0;
    for (; name[n] != '\0'; ++n) out[n] = name[n];
    return n;
}

std::size_t putHex(char* out, std::uint32_t n, std::size_t digits) {
    while (digits < 8 && (n >> (4 * digits)) != 0) ++digits;
    for (std::size_t i = 0; i < digits; ++i) out[i] = "0123456789abcdef"[(n >> (4 * (digits - 1 - i))) & 0xF];
    return digits;
}

}  // namespace qz::record
