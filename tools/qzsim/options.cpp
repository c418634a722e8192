/*
 * Turns a command line into Options, and prints the help from the same table that drives the
 * parsing. Each word is either kept for the program or looked up in optionRules and applied at
 * once, while the parser notes in a few flags what was given. The first error writes the message,
 * sets Request::bad and ends the parse. Once the words are through, the combinations are judged
 * with the help of those flags. Text values are kept as pointers into argv, so argv must outlive
 * the options.
 */
#include "tools/qzsim/options.h"

#include "sim/drives/identify_words.h"
#include "tools/qzsim/pci_options.h"

#ifndef QZSIM_VERSION
// Used when the build defines no version. A definition must be a string literal, since
// writeVersion joins it to its neighbours at compile time.
#define QZSIM_VERSION "1.0.0"
#endif

namespace qz::qzsim {

namespace {

// The number of each entry is also its bit in Parser::given_, so there may be no more than 64.
// Keep version last: the assertion in givenAgain tests that entry alone.
enum class Id : std::uint8_t {
    drive,
    bootLoader,
    noDrive,
    device,
    pciIde,
    fault,
    flashSeconds,
    drqDrop,
    model,
    oldRevision,
    revision,
    speed,
    instant,
    escAt,
    enterAt,
    info,
    confirm,
    headless,
    redirect,
    startAttribute,
    screen,
    attributes,
    video,
    trace,
    stats,
    record,
    replay,
    makeImage,
    force,
    help,
    version,
};

// One row of the table that both the parser and the help read. Whether value is null decides if
// the parser takes a value, so it is more than text for the help.
struct OptionRule {
    Id id;
    const char* name;
    const char* value;  // what the value is called; null for a flag
    const char* help;
    bool hostOnly = false;  // needs the host's files or terminal: QZSIM.COM refuses it
    bool repeatable = false;  // given again, it adds; any other option is given once
};

// The help text says these; keep them in step with the drive model.
static_assert(sim::QzDriveSetup{}.flashMs == 9000, "the help gives the default flash time as 9 s");
static_assert(sim::QzDriveSetup{}.drqDropBytes == 300, "the help gives the default DRQ drop as 300 bytes");

// The help lists the options in this order. A new row needs its Id and a case in applyValue; a
// flag's case must return there, because the code after that switch reads the value, which is null
// for a flag. A new name can also make a short form ambiguous that worked before.
const OptionRule optionRules[] = {
    {Id::drive, "drive", "POSITION",
     "where the QZ drive sits: primary-master (default), primary-slave, secondary-master, secondary-slave"},
    {Id::bootLoader, "boot-loader", nullptr, "the QZ drive waits in boot-loader mode at the secondary slave"},
    {Id::noDrive, "no-drive", nullptr, "no QZ drive on the bus"},
    {Id::device, "device", "POSITION:KIND",
     "another device: KIND cdrom (a packet device of another kind) or disk (an ATA hard disk); may be repeated",
     false, true},
    {Id::pciIde, "pci-ide", "ADDR[,KEY=VALUE]...",
     "a PCI IDE controller at ADDR (BUS:DEV.FN in hex), in native mode at ports 1000 + 40 x n by default; "
     "KEYs class, progif, command, bar0 to bar5 (hex) and a device at primary-master=KIND (or the other "
     "positions), KIND qz, cdrom or disk; may be repeated (see qzsim(1)); without it the machine has no PCI",
     false, true},
    {Id::fault, "fault", "NAME", "one of the simulated drive's faults, listed below"},
    {Id::flashSeconds, "flash-seconds", "S", "how long the drive takes to erase, write and verify (default 9)"},
    {Id::drqDrop, "drq-drop", "N", "bytes of the first identification before DRQ drops, for identify-drq-drop (default 300)"},
    {Id::model, "model", "TEXT",
     "the model the QZ drive reports, 1 to 40 printable characters, padded with blanks (default QZ-4800A ATAPI CD-ROM)"},
    {Id::oldRevision, "old-revision", "TEXT",
     "the revision the QZ drive reports before flashing, 1 to 8 printable characters, padded with blanks (default 1.10)"},
    {Id::revision, "revision", "RRRR",
     "the revision the drive reports after flashing (4 characters); with --make-image, the one the image carries"},
    {Id::speed, "speed", "X", "time runs X times as fast as real time (default 1)"},
    {Id::instant, "instant", nullptr, "virtual time only: nothing waits"},
    {Id::escAt, "esc-at", "MS", "Esc is pressed at that virtual time, in ms from the start"},
    {Id::enterAt, "enter-at", "MS", "Enter is pressed at that virtual time, in ms from the start"},
    {Id::info, "info", nullptr,
     "run qzinfo instead of the flasher: its report on standard output (or --redirect FILE), NAME its words "
     "as on DOS (/C asks the question)", true},
    {Id::confirm, "confirm", nullptr, "with --info, qzinfo asks its question, as /C does", true},
    {Id::headless, "headless", nullptr, "no live screen and no keyboard, even in a terminal"},
    {Id::redirect, "redirect", "FILE",
     "the program's standard output goes to FILE, as when it is redirected on DOS (default: the console)"},
    {Id::startAttribute, "start-attribute", "HH",
     "the attribute under the cursor when the program starts, two hex digits (default 07)", true},
    {Id::screen, "screen", "FILE", "at exit, the final screen as 25 lines of 80 characters of UTF-8", true},
    {Id::attributes, "attributes", "FILE", "at exit, the final attributes as 25 lines of 160 lower-case hex digits", true},
    {Id::video, "video", "FILE", "at exit, the 4,000 bytes of the cells (character, attribute), row by row"},
    {Id::trace, "trace", "FILE", "one line per port access, pause and key read: MS OP PORT VALUE, MS pause N, MS key CODE", true},
    {Id::stats, "stats", "FILE",
     "at exit, figures for the benchmark: bytes sent to the terminal, per completion-wait poll and for a full "
     "redraw; real time of the data phase per word", true},
    {Id::record, "record", "FILE",
     "record the run into FILE, which must not exist yet: every port access, pause, key read and stage, "
     "timed (see qzrecord(5))", true},
    {Id::replay, "replay", "FILE",
     "play the recording FILE back to the program instead of a simulated drive; the words for the program "
     "are the recording's unless given; exit code 12 where the program parts from it", true},
    {Id::makeImage, "make-image", "NAME",
     "write NAME.QZF, a valid 61,440-byte sample image, and exit; NAME is 1 to 8 letters, digits, _ or -, "
     "without .QZF, and an existing file is left alone"},
    {Id::force, "force", nullptr, "with --make-image, write over an existing NAME.QZF"},
    {Id::help, "help", nullptr, "show this help and exit"},
    {Id::version, "version", nullptr, "show the version and exit"},
};

const OptionRule& ruleOf(Id id) {
    for (const OptionRule& rule : optionRules) {
        if (rule.id == id) return rule;
    }
    // Reached only for an Id without a row; the reference has to name something.
    return optionRules[0];
}

// Shared by the usage message and the help, so both show the same form.
constexpr const char* synopsis = "Usage: qzsim [options] NAME\n";

// --- text helpers ---------------------------------------------------------

std::size_t length(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

// Compares exactly count characters and does not stop at a common end, so count must not reach
// past both terminators. A count that includes the terminator asks for equality: 3 for "--"
// matches "--" but not "--info".
bool same(const char* a, const char* b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// Appends to the message, cutting it short rather than overrunning.
class Message {
public:
    // Empties the caller's buffer at once, so a parse without errors leaves an empty message.
    explicit Message(char (&buffer)[messageSize]) : buffer_(buffer) { buffer_[0] = '\0'; }

    Message& operator<<(const char* text) {
        // The + 1 keeps one place for the terminator. Once the buffer is full, later pieces add
        // nothing, and the text stays a valid string.
        for (std::size_t i = 0; text[i] != '\0' && used_ + 1 < messageSize; ++i) buffer_[used_++] = text[i];
        buffer_[used_] = '\0';
        return *this;
    }

private:
    char (&buffer_)[messageSize];
    std::size_t used_ = 0;
};

// --- values ---------------------------------------------------------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A whole decimal number no larger than `largest`.
bool parseWhole(const char* text, std::uint32_t largest, std::uint32_t& value) {
    if (*text == '\0') return false;
    std::uint32_t n = 0;
    for (; *text != '\0'; ++text) {
        if (!isDigit(*text)) return false;
        const std::uint32_t digit = static_cast<std::uint32_t>(*text - '0');
        // Tests before multiplying, so n cannot overflow. With largest 511 and n 51, the digit 1
        // gives (511 - 1) / 10 = 51 and passes, while 2 gives 509 / 10 = 50 and is refused. It
        // needs largest to be at least 9, or the subtraction could wrap.
        if (n > (largest - digit) / 10) return false;
        n = n * 10 + digit;
    }
    // Written only on success; a refused text leaves the caller's value as it was.
    value = n;
    return true;
}

// A decimal number with at most three digits after the point, in
// thousandths, its whole part no larger than `largestWhole`.
bool parseThousandths(const char* text, std::uint32_t largestWhole, std::uint32_t& value) {
    std::uint32_t whole = 0;
    std::size_t digits = 0;
    for (; isDigit(*text); ++text, ++digits) {
        whole = whole * 10 + static_cast<std::uint32_t>(*text - '0');
        // Checked at each digit, which keeps whole small however long the text is: with a limit of
        // 1000000 it never passes 10000009.
        if (whole > largestWhole) return false;
    }
    std::uint32_t fraction = 0;
    // The weight of the next digit after the point. ".25" adds 200 and then 50; after three digits
    // the weight is 0, and a fourth digit is refused instead of being dropped.
    std::uint32_t scale = 100;
    if (*text == '.') {
        ++text;
        for (; isDigit(*text); ++text, ++digits) {
            if (scale == 0) return false;
            fraction += static_cast<std::uint32_t>(*text - '0') * scale;
            scale /= 10;
        }
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers, while
    // "." and an empty text are not.
    if (*text != '\0' || digits == 0) return false;
    // For the largest limit used, 1000000, this gives at most 1000000999, which fits 32 bits.
    value = whole * 1000 + fraction;
    return true;
}

// Takes either case, and leaves value alone when c is no hex digit.
bool hexDigit(char c, std::uint8_t& value) {
    if (isDigit(c)) value = static_cast<std::uint8_t>(c - '0');
    else if (c >= 'a' && c <= 'f') value = static_cast<std::uint8_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') value = static_cast<std::uint8_t>(c - 'A' + 10);
    else return false;
    return true;
}

bool parseAttribute(const char* text, std::uint8_t& value) {
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    // The length is tested first, so neither index can pass the end of a shorter text. "1f" gives
    // high 1 and low 15, joined to 0x1F.
    if (length(text) != 2 || !hexDigit(text[0], high) || !hexDigit(text[1], low)) return false;
    value = static_cast<std::uint8_t>(high << 4 | low);
    return true;
}

// The drive reports these as they stand, so they must be text the screen
// shows.
bool isPrintable(const char* text, std::size_t shortest, std::size_t longest) {
    const std::size_t n = length(text);
    if (n < shortest || n > longest) return false;
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes above 0x7F are refused whether char is signed or not: as negative numbers they are
        // below 0x20, otherwise they are above 0x7E.
        if (text[i] < 0x20 || text[i] > 0x7E) return false;
    }
    return true;
}

// Shortest and longest are equal, so the text must have exactly four characters.
bool isRevision(const char* text) { return isPrintable(text, 4, 4); }

// POSITION:KIND, where KIND is a device other than the QZ drive.
bool parseDevice(const char* text, ExtraDevice& device) {
    std::size_t colon = 0;
    while (text[colon] != '\0' && text[colon] != ':') ++colon;
    // The position is copied into 24 bytes with its terminator, so the colon may stand at index 23
    // at the latest. A text without a colon stops at its end and is refused here too.
    if (text[colon] != ':' || colon >= 24) return false;
    char position[24];
    for (std::size_t i = 0; i < colon; ++i) position[i] = text[i];
    position[colon] = '\0';
    if (!sim::parsePosition(position, device.position)) return false;
    if (!sim::parseKind(text + colon + 1, device.kind)) return false;
    // A kind can be known to parseKind and still be refused: the QZ drive itself is placed with
    // other options.
    return device.kind == sim::DeviceKind::cdrom || device.kind == sim::DeviceKind::disk;
}

// What is wrong with a --make-image name, or null. The rules of the media
// scripts: the name is typed at a DOS prompt, written into a batch file and
// a shell script, and must mean the same in each.
const char* imageNameProblem(const char* name) {
    const std::size_t n = length(name);
    // The ending is looked for before the length, so "firmware.QZF" is told to drop the ending and
    // not that it is too long. The | 0x20 turns capitals into small letters, so either case is
    // caught. A bare ".QZF" has only four characters and fails below at its dot.
    if (n > 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 'q' && (name[n - 2] | 0x20) == 'z' &&
        (name[n - 1] | 0x20) == 'f')
        return "the name without .QZF, such as fw for FW.QZF";
    if (n == 0 || n > 8) return "a name of 1 to 8 characters, as the program takes";
    for (std::size_t i = 0; i < n; ++i) {
        const char c = name[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_' || c == '-';
        if (!plain) return "a name of letters, digits, _ and - only";
    }
    // Null means the name is fine, which lets the caller test and use the answer in one if.
    return nullptr;
}

// --- the parser -----------------------------------------------------------

class Parser {
public:
    // message_ writes straight into the options, so whoever holds them can print the reason after
    // a failed parse.
    explicit Parser(Options& options) : o_(options), message_(options.message) {}

    Request parse(int argc, const char* const* argv);

private:
    bool word(const char* text, const char* next, bool& tookNext);
    const OptionRule* find(const char* name, std::size_t count);
    bool apply(const OptionRule& rule, const char* value);
    bool applyValue(const OptionRule& rule, const char* value);
    bool addPciIde(const OptionRule& rule, const char* value);
    bool checkPci(sim::Position& qzAt);
    bool driveText(const OptionRule& rule, const char* value, std::size_t longest, const char* wanted,
                   const char*& field);
    bool check();
    bool checkReplay();
    bool addArgument(const char* text);
    bool fail() {
        // Returns false so that callers can write "return fail()". The message must be written
        // first, since nothing is added here.
        o_.request = Request::bad;
        return false;
    }
    bool givenAgain(const OptionRule& rule);
    bool badValue(const OptionRule& rule, const char* value, const char* wanted) {
        // For --drq-drop 600 this reads: option '--drq-drop' wants a byte count from 0 to 511, not
        // '600'. The wanted text must therefore fit after "wants".
        message_ << "option '--" << rule.name << "' wants " << wanted << ", not '" << value << "'";
        return fail();
    }

    Options& o_;
    Message message_;
    // Set by a bare "--"; from then on each word goes to the program, even one that starts with a
    // dash.
    bool endOfOptions_ = false;
    bool stop_ = false;          // --help or --version seen
    const char* driveOption_ = nullptr;  // the first option that needs a QZ drive
    // Needed because o_.drive has a value even when --drive is absent, so the value alone cannot
    // show a clash.
    bool driveGiven_ = false;
    bool speedGiven_ = false;
    const char* runOption_ = nullptr;    // the first option that only a run uses
    std::uint64_t given_ = 0;            // a bit for each Id met so far
};

Request Parser::parse(int argc, const char* const* argv) {
    for (int i = 1; i < argc && !stop_; ++i) {
        bool tookNext = false;
        // word sees the following word in case the option needs it as its value, and reports back
        // if it used it, so the loop can skip it. On failure the request is already Request::bad.
        if (!word(argv[i], i + 1 < argc ? argv[i + 1] : nullptr, tookNext)) return o_.request;
        if (tookNext) ++i;
    }
    // --help and --version end the parse where they stand. An error before them still wins, but
    // later words are not read and the combinations are not checked.
    if (stop_) return o_.request;
    if (!check()) return o_.request;
    o_.request = o_.makeImage != nullptr ? Request::makeImage : Request::run;
    return o_.request;
}

bool Parser::word(const char* text, const char* next, bool& tookNext) {
    // A lone "-" is a word for the program, and so is an empty word.
    if (endOfOptions_ || text[0] != '-' || text[1] == '\0') return addArgument(text);
    if (same(text, "--", 3)) {
        endOfOptions_ = true;
        return true;
    }
    if (same(text, "-h", 3)) return apply(ruleOf(Id::help), nullptr);
    if (text[1] != '-') {
        message_ << "unknown option '" << text << "' (options are long: --help lists them)";
        return fail();
    }
    const char* name = text + 2;
    std::size_t nameLength = 0;
    while (name[nameLength] != '\0' && name[nameLength] != '=') ++nameLength;
    const OptionRule* rule = find(name, nameLength);
    // find has already written the message and marked the request bad.
    if (rule == nullptr) return false;
    const bool inlineValue = name[nameLength] == '=';
    if (rule->value == nullptr) {
        if (inlineValue) {
            message_ << "option '--" << rule->name << "' takes no value";
            return fail();
        }
        return apply(*rule, nullptr);
    }
    // The value may be empty here, as in "--trace=", so applyValue has to refuse empty text where
    // it makes no sense.
    if (inlineValue) return apply(*rule, name + nameLength + 1);
    if (next == nullptr) {
        message_ << "option '--" << rule->name << "' needs a value: " << rule->value;
        return fail();
    }
    // The next word is taken whatever it looks like: "--trace --info" names a trace file "--info".
    tookNext = true;
    return apply(*rule, next);
}

// The option whose name is `name`, or the only one it begins.
const OptionRule* Parser::find(const char* name, std::size_t count) {
    const OptionRule* found = nullptr;
    std::size_t matches = 0;
    for (const OptionRule& rule : optionRules) {
        const std::size_t full = length(rule.name);
        if (count > full || !same(rule.name, name, count)) continue;
        // A full name wins at once, even if longer names begin with it. Otherwise the matches are
        // counted: "conf" fits only confirm and is accepted, while "re" fits redirect, record,
        // replay and revision and is ambiguous.
        if (count == full) return &rule;
        found = &rule;
        ++matches;
    }
    // An empty name, as in "--=x", is the beginning of every option, so it is kept out here and
    // reported as unknown.
    if (matches == 1 && count > 0) return found;
    char shown[40];
    std::size_t n = 0;
    // Copied because the name in argv may run on into "=value". At most 39 characters are shown.
    for (; n < count && n + 1 < sizeof shown; ++n) shown[n] = name[n];
    shown[n] = '\0';
    if (matches > 1 && count > 0) message_ << "option '--" << shown << "' is ambiguous (--help lists the options)";
    else message_ << "unknown option '--" << shown << "' (--help lists the options)";
    fail();
    return nullptr;
}

// An option that sets one thing, given twice, would leave one of the two
// values unused without a word: which of them the operator meant is his
// to say.
bool Parser::givenAgain(const OptionRule& rule) {
    static_assert(static_cast<unsigned>(Id::version) < 64, "one bit of given_ for each option");
    // --drive has number 0 and so bit 1, --boot-loader has bit 2, and so on. A repeatable option
    // sets its bit too, but does not count as given again.
    const std::uint64_t bit = std::uint64_t{1} << static_cast<unsigned>(rule.id);
    const bool again = (given_ & bit) != 0 && !rule.repeatable;
    given_ |= bit;
    if (again) {
        message_ << "option '--" << rule.name << "' is given twice: give it once";
        fail();
    }
    return again;
}

bool Parser::apply(const OptionRule& rule, const char* value) {
    // Comes before anything is stored, so a repeated option does not overwrite its first value.
    if (givenAgain(rule)) return false;
    switch (rule.id) {
    case Id::help:
        o_.request = Request::help;
        stop_ = true;
        return true;
    case Id::version:
        o_.request = Request::version;
        stop_ = true;
        return true;
    // These three go with writing an image and are not noted. Any other option that reaches the
    // default marks the command line as one for a run, and the first is kept to be named in the
    // message.
    case Id::makeImage:
    case Id::revision:
    case Id::force:
        break;
    default:
        if (runOption_ == nullptr) runOption_ = rule.name;
    }
    return applyValue(rule, value);
}

// Checks the value and stores it. Most cases return by themselves; those that take a file name
// leave the switch with break and share the test for an empty name after it. For flags, value is
// null and must not be read.
bool Parser::applyValue(const OptionRule& rule, const char* value) {
    std::uint32_t n = 0;
    switch (rule.id) {
    case Id::drive:
        if (!sim::parsePosition(value, o_.drive))
            return badValue(rule, value, "primary-master, primary-slave, secondary-master or secondary-slave");
        driveGiven_ = true;
        return true;
    case Id::bootLoader:
        o_.bootLoader = true;
        return true;
    case Id::noDrive:
        o_.noDrive = true;
        return true;
    case Id::device: {
        // Parsed into a local first, so a bad or surplus device leaves the list as it was.
        ExtraDevice device{};
        if (!parseDevice(value, device))
            return badValue(rule, value, "POSITION:KIND, such as secondary-master:cdrom (KIND cdrom or disk)");
        if (o_.deviceCount == maxDevices) {
            message_ << "more devices than the bus has positions";
            return fail();
        }
        o_.devices[o_.deviceCount++] = device;
        return true;
    }
    case Id::pciIde: return addPciIde(rule, value);
    case Id::fault:
        if (!sim::parseFault(value, o_.fault)) return badValue(rule, value, "a fault that --help lists");
        // Only the first option about the drive is remembered, since check needs just one to name
        // when --no-drive is given as well.
        if (driveOption_ == nullptr) driveOption_ = "fault";
        return true;
    case Id::flashSeconds:
        if (!parseThousandths(value, 3600, n)) return badValue(rule, value, "seconds from 0 to 3600, such as 6 or 0.5");
        o_.flashGiven = true;
        // Thousandths of a second are milliseconds, so "0.5" is stored as 500 with no conversion.
        o_.flashMs = n;
        if (driveOption_ == nullptr) driveOption_ = "flash-seconds";
        return true;
    case Id::drqDrop:
        if (!parseWhole(value, 511, n)) return badValue(rule, value, "a byte count from 0 to 511");
        o_.drqDropGiven = true;
        // n is at most 511 here, so the cast to 16 bits loses nothing.
        o_.drqDropBytes = static_cast<std::uint16_t>(n);
        if (driveOption_ == nullptr) driveOption_ = "drq-drop";
        return true;
    case Id::model: return driveText(rule, value, sim::modelChars, "1 to 40 printable characters", o_.model);
    case Id::oldRevision:
        return driveText(rule, value, sim::revisionChars, "1 to 8 printable characters", o_.oldRevision);
    case Id::revision:
        if (!isRevision(value)) return badValue(rule, value, "4 printable characters, such as 2.10");
        o_.revision = value;
        return true;
    case Id::speed:
        // Zero passes the number test and is refused separately: a speed of 0 makes the pacer run
        // as for --instant. The smallest factor, "0.001", is stored as 1.
        if (!parseThousandths(value, 1000000, n) || n == 0)
            return badValue(rule, value, "a factor from 0.001 to 1000000, such as 10 or 0.5");
        o_.speedThousandths = n;
        o_.speedGiven = true;
        speedGiven_ = true;
        return true;
    case Id::instant:
        o_.instant = true;
        return true;
    case Id::escAt:
        if (!parseWhole(value, 0xFFFFFFFFu, n)) return badValue(rule, value, "milliseconds as a whole number");
        // The separate flag is needed because 0 is a valid time, a key at the very start.
        o_.escGiven = true;
        o_.escAtMs = n;
        return true;
    case Id::enterAt:
        if (!parseWhole(value, 0xFFFFFFFFu, n)) return badValue(rule, value, "milliseconds as a whole number");
        o_.enterGiven = true;
        o_.enterAtMs = n;
        return true;
    case Id::info:
        o_.info = true;
        return true;
    case Id::confirm:
        o_.confirm = true;
        return true;
    case Id::headless:
        o_.headless = true;
        return true;
    case Id::startAttribute:
        if (!parseAttribute(value, o_.startAttribute)) return badValue(rule, value, "two hex digits, such as 07 or 1f");
        return true;
    case Id::redirect: o_.redirect = value; break;
    case Id::screen: o_.screenFile = value; break;
    case Id::attributes: o_.attributesFile = value; break;
    case Id::video: o_.videoFile = value; break;
    case Id::trace: o_.traceFile = value; break;
    case Id::stats: o_.statsFile = value; break;
    case Id::record: o_.recordFile = value; break;
    case Id::replay: o_.replayFile = value; break;
    case Id::makeImage:
        if (const char* wanted = imageNameProblem(value)) return badValue(rule, value, wanted);
        o_.makeImage = value;
        return true;
    case Id::force:
        o_.force = true;
        return true;
    case Id::help:
    // apply deals with these two before it gets here; the cases keep the switch complete.
    case Id::version:
        return true;
    }
    // Only options with a value arrive here, so value is not null.
    if (*value == '\0') {
        message_ << "option '--" << rule.name << "' needs a file name";
        return fail();
    }
    return true;
}

// Text the QZ drive reports as it stands, padded with blanks.
bool Parser::driveText(const OptionRule& rule, const char* value, std::size_t longest, const char* wanted,
                       const char*& field) {
    // The limit comes from the drive model but the wording from the caller, so both must change
    // together.
    if (!isPrintable(value, 1, longest)) return badValue(rule, value, wanted);
    field = value;
    if (driveOption_ == nullptr) driveOption_ = rule.name;
    return true;
}

bool Parser::addArgument(const char* text) {
    // Checked before the store, as the array has room for maxArguments words and no more.
    if (o_.argumentCount == maxArguments) {
        message_ << "more than 8 words for the program";
        return fail();
    }
    o_.arguments[o_.argumentCount++] = text;
    return true;
}

// What each option means alone is settled; here, what they mean together.
bool Parser::check() {
    if (o_.force && o_.makeImage == nullptr) {
        message_ << "--force only goes with --make-image";
        return fail();
    }
    if (o_.confirm && !o_.info) {
        message_ << "--confirm is qzinfo's: it goes with --info";
        return fail();
    }
    // Only --revision, --force and the name itself belong to an image. The checks for a run follow
    // this block, so the return leaves them out.
    if (o_.makeImage != nullptr) {
        if (runOption_ != nullptr) {
            message_ << "--make-image only writes an image: leave out --" << runOption_;
            return fail();
        }
        if (o_.argumentCount > 0) {
            message_ << "--make-image only writes an image: leave out '" << o_.arguments[0] << "'";
            return fail();
        }
        return true;
    }
    if (o_.noDrive && (driveGiven_ || o_.bootLoader)) {
        // If both are given, --boot-loader is the one named.
        message_ << "--no-drive leaves no QZ drive to place with " << (o_.bootLoader ? "--boot-loader" : "--drive");
        return fail();
    }
    if (o_.noDrive && (driveOption_ != nullptr || o_.revision != nullptr)) {
        message_ << "--" << (driveOption_ != nullptr ? driveOption_ : "revision")
                 << " is about the QZ drive, and --no-drive takes it away";
        return fail();
    }
    if (o_.bootLoader && driveGiven_) {
        message_ << "--boot-loader puts the QZ drive at the secondary slave: leave out --drive";
        return fail();
    }
    if (o_.instant && speedGiven_) {
        message_ << "--instant waits for nothing, so --speed has nothing to scale";
        return fail();
    }
    if (!checkReplay()) return false;
    // Starts as the legacy position; checkPci may change it when a controller holds the drive, so
    // this order must stay.
    sim::Position qzAt = o_.bootLoader ? sim::Position::secondarySlave : o_.drive;
    if (!checkPci(qzAt)) return false;
    for (std::uint8_t i = 0; i < o_.deviceCount; ++i) {
        const sim::Position at = o_.devices[i].position;
        // Tested only if the QZ drive sits on a legacy position. With --no-drive, or with the
        // drive on a PCI channel, the place is free for another device.
        if (!o_.noDrive && !o_.qzOnPci && at == qzAt) {
            message_ << "--device " << sim::positionName(at) << ": the QZ drive is there";
            return fail();
        }
        // Looks only at earlier devices, so each pair is compared once and the message comes at
        // the second of the two.
        for (std::uint8_t j = 0; j < i; ++j) {
            if (o_.devices[j].position == at) {
                message_ << "--device " << sim::positionName(at) << " is given twice";
                return fail();
            }
        }
    }
    return true;
}

// The options that say what the simulated machine is and does; the first
// one given, or null.
const char* machineOption(const Options& o, bool driveGiven) {
    // Passed in by the parser, since the options hold a drive position whether or not one was
    // given. --confirm needs no line here: check refuses it without --info, and --info is listed.
    if (driveGiven) return "drive";
    if (o.bootLoader) return "boot-loader";
    if (o.noDrive) return "no-drive";
    if (o.deviceCount > 0) return "device";
    if (o.pciIdeCount > 0) return "pci-ide";
    if (o.fault != sim::Fault::none) return "fault";
    if (o.flashGiven) return "flash-seconds";
    if (o.drqDropGiven) return "drq-drop";
    if (o.model != nullptr) return "model";
    if (o.oldRevision != nullptr) return "old-revision";
    if (o.revision != nullptr) return "revision";
    if (o.escGiven) return "esc-at";
    if (o.enterGiven) return "enter-at";
    if (o.info) return "info";
    return nullptr;
}

// A replay's machine, keys and program are the recording's.
bool Parser::checkReplay() {
    if (o_.replayFile == nullptr) return true;
    // Options such as --speed, --headless and the output files are not in that list, so they may
    // go with a replay.
    if (const char* clash = machineOption(o_, driveGiven_)) {
        message_ << "--replay answers as the recorded machine did: leave out --" << clash;
        return fail();
    }
    return true;
}

// --- PCI IDE controllers ----------------------------------------------------

bool Parser::addPciIde(const OptionRule& rule, const char* value) {
    if (o_.pciIdeCount == maxPciIde) {
        message_ << "more than 4 --pci-ide controllers";
        return fail();
    }
    const char* why = "";
    // Parsed straight into the next free slot. The count grows only on success, so a slot left
    // half filled by an error does not become part of the list.
    if (!parsePciIde(value, o_.pciIdeCount, o_.pciIde[o_.pciIdeCount], why)) {
        // The reason from parsePciIde is placed in the middle of the sentence, so it must read on
        // from the option's name.
        message_ << "option '--" << rule.name << "' " << why << ", not '" << value << "'";
        return fail();
    }
    ++o_.pciIdeCount;
    return true;
}

// The controllers together, and the QZ drive when one of them holds it:
// then it sits on no legacy position.
bool Parser::checkPci(sim::Position& qzAt) {
    const char* why = "";
    if (!checkPciIde(o_.pciIde, o_.pciIdeCount, why)) {
        message_ << "--pci-ide: " << why;
        return fail();
    }
    std::uint8_t controller = 0;
    // True when a controller holds the QZ drive; check then uses the result to skip the legacy
    // position test. The controller's number is not needed here.
    o_.qzOnPci = pciQzPlace(o_.pciIde, o_.pciIdeCount, controller, qzAt);
    if (!o_.qzOnPci) return true;
    // Takes the first clash in this order, so the message names one option even if several are
    // given.
    const char* clash = o_.noDrive ? "--no-drive" : o_.bootLoader ? "--boot-loader" : driveGiven_ ? "--drive" : nullptr;
    if (clash != nullptr) {
        message_ << "--pci-ide places the QZ drive on a PCI channel: leave out " << clash;
        return fail();
    }
    return true;
}

// --- help -----------------------------------------------------------------

constexpr std::size_t helpWidth = 80;  // the DOS screen's

void writeSpaces(TextOut& out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out.write(" ", 1);
}

// Writes `text` from column `used` on, starting at `indent`, and wraps it
// at blanks so that no line passes the screen's width.
void writeWrapped(TextOut& out, std::size_t used, std::size_t indent, const char* text) {
    // At least two blanks must separate the name from the help, or the help starts on its own
    // line. With indent 26, "  --device POSITION:KIND" ends at 24 and just fits, while the
    // --pci-ide heading ends at 31 and does not.
    if (used + 2 > indent) {
        writeText(out, "\n");
        used = 0;
    }
    writeSpaces(out, indent - used);
    used = indent;
    while (*text != '\0') {
        std::size_t word = 0;
        while (text[word] != '\0' && text[word] != ' ') ++word;
        // Counts the blank before the word and keeps lines to 79 characters: at column 70 a word
        // of 8 stays and one of 9 moves down. The first word of a line is written even if it is
        // too long, so the loop goes on.
        if (used > indent && used + 1 + word >= helpWidth) {
            writeText(out, "\n");
            writeSpaces(out, indent);
            used = indent;
        } else if (used > indent) {
            writeText(out, " ");
            ++used;
        }
        out.write(text, word);
        used += word;
        text += word;
        while (*text == ' ') ++text;
    }
    writeText(out, "\n");
}

void writeSpec(TextOut& out, const OptionRule& rule) {
    // The 4 is for the two blanks and two dashes written next; used must match what is really
    // printed, or the help column shifts.
    std::size_t used = 4 + length(rule.name);
    writeText(out, "  --");
    writeText(out, rule.name);
    if (rule.value != nullptr) {
        writeText(out, " ");
        writeText(out, rule.value);
        used += 1 + length(rule.value);
    }
    writeWrapped(out, used, 26, rule.help);
}

}  // namespace

Request parseOptions(int argc, const char* const* argv, Options& options) {
    // Clears what an earlier parse left, so the same object can be used again.
    options = Options{};
    return Parser(options).parse(argc, argv);
}

void buildImageName(const char* name, char (&out)[imageNameSize]) {
    std::size_t n = 0;
    // Takes at most 8 characters, which with the ending and the terminator makes 13. "fw" becomes
    // "FW.QZF"; only a to z are raised, and other characters stay as they are.
    for (; name[n] != '\0' && n < 8; ++n) {
        const char c = name[n];
        out[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (const char* e = ".QZF"; *e != '\0'; ++e) out[n++] = *e;
    out[n] = '\0';
}

// Adds no line end, so callers put their own into the text.
void writeText(TextOut& out, const char* text) { out.write(text, length(text)); }

void writeUsage(TextOut& out) {
    writeText(out, synopsis);
    writeText(out, "Try 'qzsim --help' for the options and the drive's faults.\n");
}

// Each build's own: QZSIM.COM has no replay, no terminal to judge and no
// qzinfo.
constexpr const char* hostExitCodes =
    "\nExit codes: the program's own, a replayed one's included: qzload's 0 to 8 (see\n"
    "qzload(1)), or qzinfo's 0, 1, 2, 5, 7, 10 and 11 with --info or its recording\n"
    "(see qzinfo(1)); and qzsim's: 9 a terminal the live screen cannot use; 12 the\n"
    "replay parted from the recording; 64 a bad command line; 65 a recording to\n"
    "replay that cannot be read or is damaged; 73 an output file or the sample\n"
    "image cannot be created; 74 an output file cannot be written at exit; 128+N\n"
    "signal N.\n";
constexpr const char* dosExitCodes =
    "\nExit codes: the flasher's own, 0 to 8 (see qzload(1)); and qzsim's: 64 a bad\n"
    "command line; 73 an output file or the sample image cannot be created; 74 an\n"
    "output file cannot be written at exit.\n";

void writeHelp(TextOut& out, HelpFor build) {
    writeText(out, synopsis);
    if (build == HelpFor::host) writeText(out, "       qzsim --replay FILE [options] [NAME]\n");
    writeText(out,
              "Runs qzload on a simulated IDE bus and QZ drive. NAME is the program's own\n"
              "argument: 'qzsim fw' flashes FW.QZF. The exit code is the program's; a bad\n"
              "command line ends with 64 before anything runs.\n\nOptions:\n");
    // Rows marked hostOnly are left out for the other build, so its help lists only what it
    // accepts.
    for (const OptionRule& rule : optionRules)
        if (build == HelpFor::host || !rule.hostOnly) writeSpec(out, rule);
    writeText(out, "\nFaults (--fault NAME):\n");
    // The faults come from the drive model's table, so a fault added there appears here without a
    // change.
    for (std::uint8_t i = 0; i < sim::faultCount; ++i) {
        const sim::FaultInfo& info = sim::faultTable[i];
        writeText(out, "  ");
        writeText(out, info.name);
        // The 2 counts the blanks before the name; descriptions start at column 22, apart from the
        // options' 26.
        writeWrapped(out, 2 + length(info.name), 22, info.description);
    }
    writeText(out, build == HelpFor::host ? hostExitCodes : dosExitCodes);
}

void writeVersion(TextOut& out) { writeText(out, "qzsim " QZSIM_VERSION "\n"); }

}  // namespace qz::qzsim
