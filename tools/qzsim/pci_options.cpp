/*
 * Turns the text of one --pci-ide value into a PciIdeOption and checks the finished list of
 * controllers for conflicts. parsePciIde lays down defaults for the controller's index, reads the
 * address, then hands the comma-separated pieces to applyKey one after another, so later keys
 * override earlier ones. The helpers work on ranges inside the caller's string, a start and an end
 * pointer, and copy nothing. Failures come back as false with `why` set to a message. checkPciIde
 * looks across controllers, which parsing a single value cannot do.
 */
#include "tools/qzsim/pci_options.h"

namespace qz::qzsim {

namespace {

constexpr std::uint16_t firstDefaultBase = 0x1000;
// Leaves room for the four default ranges, which start at offsets 0, 10, 20 and 30 hex, so
// neighbouring controllers' defaults don't collide.
constexpr std::uint16_t defaultSpacing = 0x40;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Valid only for a character isHex accepts. Setting bit 0x20 folds upper case to lower: 'B' (0x42)
// becomes 'b' (0x62) and gives 11.
unsigned hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// Hex digits from `text` up to `end` (not included): 1 to `most` of them,
// with or without a leading 0x.
bool parseHex(const char* text, const char* end, unsigned most, std::uint32_t& value) {
    // The prefix goes only when something follows it, so a bare "0x" is still rejected. It doesn't
    // count towards `most`, but leading zeros do: "00005" is too long for four digits.
    if (end - text > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    if (text == end || static_cast<unsigned>(end - text) > most) return false;
    std::uint32_t v = 0;
    for (; text != end; ++text) {
        if (!isHex(*text)) return false;
        v = v << 4 | hexValue(*text);
    }
    // Written only on success; a caller's value survives a bad digit.
    value = v;
    return true;
}

// The range has no zero byte at its end, so both must run out together: neither "prim" nor
// "primary-masters" matches "primary-master".
bool equal(const char* text, const char* end, const char* word) {
    for (; text != end; ++text, ++word)
        if (*word == '\0' || *text != *word) return false;
    return *word == '\0';
}

// Without a match the result points at the zero byte, never null, so the caller can tell the cases
// apart by reading it.
const char* findChar(const char* text, char c) {
    while (*text != '\0' && *text != c) ++text;
    return text;
}

// BUS:DEV.FN, all in hex: bus 00-ff, device 00-1f, function 0-7.
bool parseAddress(const char* text, const char* end, PciAddress& address) {
    const char* colon = text;
    while (colon != end && *colon != ':') ++colon;
    // Starting at the colon skips any earlier dot, and leaves `dot` at `end` too when there is no
    // colon.
    const char* dot = colon;
    while (dot != end && *dot != '.') ++dot;
    std::uint32_t bus = 0;
    std::uint32_t device = 0;
    std::uint32_t function = 0;
    // Two digits already hold the bus to ff, but a device could reach ff and a function f, hence
    // the extra limits. The separators are tested first because colon + 1 and dot + 1 are
    // meaningless without them.
    if (colon == end || dot == end || !parseHex(text, colon, 2, bus) || !parseHex(colon + 1, dot, 2, device) ||
        !parseHex(dot + 1, end, 1, function) || device > 0x1F || function > 7)
        return false;
    address = {static_cast<std::uint8_t>(bus), static_cast<std::uint8_t>(device), static_cast<std::uint8_t>(function)};
    return true;
}

bool parseKindAt(const char* text, const char* end, sim::DeviceKind& kind) {
    const char* const names[] = {"qz", "cdrom", "disk"};
    const sim::DeviceKind kinds[] = {sim::DeviceKind::qz, sim::DeviceKind::cdrom, sim::DeviceKind::disk};
    for (unsigned i = 0; i < 3; ++i) {
        if (equal(text, end, names[i])) {
            kind = kinds[i];
            return true;
        }
    }
    return false;
}

// One KEY=VALUE between `text` and `end`.
bool applyKey(const char* text, const char* end, PciIdeOption& option, const char*& why) {
    const char* equals = text;
    while (equals != end && *equals != '=') ++equals;
    if (equals == end) {
        why = "wants KEY=VALUE after the address, such as bar0=1001 or primary-master=qz";
        return false;
    }
    const char* value = equals + 1;
    sim::PciFunctionSetup& f = option.function;
    std::uint32_t n = 0;
    if (equal(text, equals, "class")) {
        if (!parseHex(value, end, 4, n)) {
            why = "wants class=HHHH, the class and subclass in hex, such as 0101";
            return false;
        }
        // Keeps the low byte, so class and progif may come in either order: 0101 over a low byte
        // of 8f gives 01018f.
        f.classCode = (n << 8) | (f.classCode & 0xFF);
        return true;
    }
    if (equal(text, equals, "progif")) {
        if (!parseHex(value, end, 2, n)) {
            why = "wants progif=HH, the programming interface in hex, such as 8f or 8a";
            return false;
        }
        f.classCode = (f.classCode & 0xFFFF00) | n;
        return true;
    }
    if (equal(text, equals, "command")) {
        if (!parseHex(value, end, 4, n)) {
            why = "wants command=HHHH, the command register in hex, such as 0005";
            return false;
        }
        f.command = static_cast<std::uint16_t>(n);
        return true;
    }
    // The length test comes first, so text[3] is known to lie inside the key.
    if (equals - text == 4 && equal(text, text + 3, "bar") && text[3] >= '0' && text[3] <= '5') {
        if (!parseHex(value, end, 8, n)) {
            why = "wants barN=HHHHHHHH, the register in hex, bit 0 set for I/O, such as 1001";
            return false;
        }
        f.bars[text[3] - '0'] = n;
        return true;
    }
    // The order has to follow the values of sim::Position: the index found here selects the slot
    // in `kinds`, and pciQzPlace casts that same index back to a position.
    const char* const positions[] = {"primary-master", "primary-slave", "secondary-master", "secondary-slave"};
    for (unsigned p = 0; p < sim::positionCount; ++p) {
        if (!equal(text, equals, positions[p])) continue;
        if (!parseKindAt(value, end, option.kinds[p])) {
            why = "wants POSITION=KIND with KIND qz, cdrom or disk";
            return false;
        }
        return true;
    }
    why = "knows the keys class, progif, command, bar0 to bar5 and the four positions";
    return false;
}

// Bit 0 marks each range as I/O. Index 1 has base 1040, so its registers read 1041, 1051, 1061 and
// 1071; whatever isn't set here keeps the defaults of PciFunctionSetup.
sim::PciFunctionSetup defaultFunction(std::uint8_t index) {
    sim::PciFunctionSetup f;
    const std::uint32_t base = firstDefaultBase + defaultSpacing * index;
    f.bars[0] = base | 1u;
    f.bars[1] = (base + 0x10) | 1u;
    f.bars[2] = (base + 0x20) | 1u;
    f.bars[3] = (base + 0x30) | 1u;
    return f;
}

bool sameAddress(const PciAddress& a, const PciAddress& b) {
    return a.bus == b.bus && a.device == b.device && a.function == b.function;
}

}  // namespace

bool parsePciIde(const char* text, std::uint8_t index, PciIdeOption& option, const char*& why) {
    // Resets everything first, so nothing from an earlier parse remains; after a failure the
    // option may be partly filled.
    option = PciIdeOption{};
    option.function = defaultFunction(index);
    const char* end = findChar(text, ',');
    if (!parseAddress(text, end, option.function.address)) {
        why = "wants BUS:DEV.FN in hex first, such as 00:05.0 (device up to 1f, function up to 7)";
        return false;
    }
    // `end` rests on a comma or on the zero byte. A trailing comma yields an empty key, which
    // applyKey refuses for want of '='.
    while (*end == ',') {
        const char* key = end + 1;
        end = findChar(key, ',');
        if (!applyKey(key, end, option, why)) return false;
    }
    return true;
}

// Takes the first match in controller, then position order, and leaves both outputs alone when
// there is none. It relies on checkPciIde to rule out a second one.
bool pciQzPlace(const PciIdeOption* options, std::uint8_t count, std::uint8_t& controller, sim::Position& position) {
    for (std::uint8_t c = 0; c < count; ++c) {
        for (std::uint8_t p = 0; p < sim::positionCount; ++p) {
            if (options[c].kinds[p] != sim::DeviceKind::qz) continue;
            controller = c;
            position = static_cast<sim::Position>(p);
            return true;
        }
    }
    return false;
}

bool checkPciIde(const PciIdeOption* options, std::uint8_t count, const char*& why) {
    // Counts placements on these controllers only; a drive position chosen by another option isn't
    // seen here.
    unsigned drives = 0;
    for (std::uint8_t c = 0; c < count; ++c) {
        for (std::uint8_t earlier = 0; earlier < c; ++earlier) {
            if (sameAddress(options[c].function.address, options[earlier].function.address)) {
                why = "two controllers at one PCI address";
                return false;
            }
        }
        for (const sim::DeviceKind kind : options[c].kinds)
            if (kind == sim::DeviceKind::qz) ++drives;
    }
    if (drives > 1) {
        why = "the QZ drive can sit at one position only";
        return false;
    }
    unsigned devices = 0;
    for (std::uint8_t c = 0; c < count; ++c) {
        // A temporary setup, built just to let the simulator's own problem() judge the function
        // together with its devices; null means no objection.
        sim::PciControllerSetup controller;
        controller.function = options[c].function;
        for (std::uint8_t p = 0; p < sim::positionCount; ++p) {
            controller.positions[p].kind = options[c].kinds[p];
            if (options[c].kinds[p] != sim::DeviceKind::none) ++devices;
        }
        if (const char* problem = controller.problem()) {
            why = problem;
            return false;
        }
    }
    // The limit covers all controllers together. The message spells it as a digit, so a change to
    // sim::maxPciDevices must reach the text too.
    if (devices > sim::maxPciDevices) {
        why = "more than 4 devices on PCI channels";
        return false;
    }
    return true;
}

}  // namespace qz::qzsim
