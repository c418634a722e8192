/*
 * Judges a finished run from its record of port accesses, screen, exit code and interruption
 * marks. checkRun tests the limits on time, count, port and width, then has walkWrites replay the
 * writes against the permitted order. The resulting WriteWalk tells how far the run got, and the
 * checks of outcome, interruptions and screen measure the exit code and the cells against it.
 * Positions in the walk are indices into the whole access list, reads included, which lets them be
 * compared with the hold and release marks. blockFor works out separately which data words the
 * image should have produced.
 */
#include "support/hostile_invariants.h"

#include <cstdio>

#include "support/hostile_screen_model.h"

namespace qz::test {

namespace {

constexpr std::uint16_t primary = 0x1F0;
constexpr std::uint16_t secondary = 0x170;
constexpr std::size_t blockWords = 26624;
// The payload makes 53246 / 2 = 26623 words, and one checksum word brings the block to the 26624
// of blockWords. The two constants have to change together.
constexpr std::size_t payloadBytes = 53246;
constexpr std::size_t identifyWords = 256;

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

std::string describe(const BusAccess& a) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%u %03x %x at %llu ms", a.write ? "out" : "in", a.width, a.port, a.value,
                  static_cast<unsigned long long>(a.ms));
    return text;
}

bool inCommandBlock(std::uint16_t port) {
    const std::uint16_t base = port & ~std::uint16_t{7};
    return base == primary || base == secondary;
}

// The probe's select and reset pairs, in the order it tries the positions.
struct ProbeStep {
    std::uint16_t base;
    std::uint8_t select;
};
constexpr ProbeStep probeOrder[] = {{secondary, 0xA0}, {secondary, 0xB0}, {primary, 0xA0}, {primary, 0xB0}};

// The screen texts that tell how the run ended.
const char* const error1 = "Not Found CD-ROM Drive -- Error1";
const char* const error2 = "No QZF CD-ROM Drive -- Error2";
const char* const error3 = "No Update QZ CD-ROM Drive -- Error3";
const char* const error4 = "No Verify to Update QZ CD-ROM Drive -- Error4";
const char* const success = "...QZF CD-ROM Drive Flash Update Successful...";

std::string textAt(sim::MemoryScreen& screen, int x, int y, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length && x + static_cast<int>(i) <= 80; ++i)
        text += static_cast<char>(screen.cell(x + static_cast<int>(i), y).character);
    return text;
}

bool shows(sim::MemoryScreen& screen, int x, int y, const std::string& text) {
    return textAt(screen, x, y, text.size()) == text;
}

// An identification as the trace shows it: the command, then the data
// words read from that channel before the next write.
struct Identification {
    std::size_t command;  // index of the 0xA1 write
    std::vector<std::uint16_t> words;
    bool complete() const { return words.size() == identifyWords; }
    // Takes the high byte of each word first: 0x515A gives Q, then Z. The words are indexed
    // unchecked, so callers test complete() beforehand; field(27, 18) reads words 27 to 35.
    std::string field(std::size_t firstWord, std::size_t characters) const {
        std::string text;
        for (std::size_t i = 0; i < characters; ++i) {
            const std::uint16_t word = words[firstWord + i / 2];
            text += static_cast<char>(i % 2 == 0 ? word >> 8 : word & 0xFF);
        }
        return text;
    }
};

Identification identificationAt(const std::vector<BusAccess>& accesses, std::size_t command) {
    Identification id{command, {}};
    const std::uint16_t data = accesses[command].port & ~std::uint16_t{7};
    // 8-bit reads, such as status polls, are passed over; the first write of either width ends the
    // data.
    for (std::size_t i = command + 1; i < accesses.size() && !accesses[i].write; ++i)
        if (accesses[i].width == 16 && accesses[i].port == data) id.words.push_back(accesses[i].value);
    return id;
}

// Whether the byte count high reads after the reset at `reset` showed
// the signature before the next write.
bool probeAnswered(const std::vector<BusAccess>& accesses, std::size_t reset) {
    // A reset written to 0x177 gives port 0x175 here. One matching read among the polls is enough.
    const std::uint16_t port = static_cast<std::uint16_t>((accesses[reset].port & ~std::uint16_t{7}) + 5);
    for (std::size_t i = reset + 1; i < accesses.size() && !accesses[i].write; ++i)
        if (accesses[i].port == port && accesses[i].value == 0xEB) return true;
    return false;
}

// What the boot-loader check read: byte count high, then low, at once.
bool bootLoaderSeen(const std::vector<BusAccess>& accesses) {
    // Access 0 is the select, which walkWrites checks itself. The two reads must be accesses 1 and
    // 2 with nothing between them, from 0x175 and then 0x174.
    return accesses.size() >= 3 && !accesses[1].write && accesses[1].port == secondary + 5 && !accesses[2].write &&
           accesses[2].port == secondary + 4 && accesses[1].value == 0xD0 && accesses[2].value == 0x00;
}

// Walks the writes of the run against the order in which the update
// sequence may make them, and notes what the run reached.
struct WriteWalk {
    std::vector<std::string> failures;
    bool bootMode = false;
    int probePairs = 0;
    bool found = false;  // the last position probed answered
    std::uint16_t base = 0;
    std::uint8_t select = 0;
    std::vector<std::size_t> identifyCommands;  // before and after the data
    bool downloadStarted = false;
    bool commandWritten = false;
    std::size_t dataWords = 0;
    std::size_t firstData = 0;
    std::vector<std::uint16_t> block;

    void fail(const std::string& why, const BusAccess& a) {
        // Failures past the fourth are dropped, since a broken data block can report one for each
        // later word.
        if (failures.size() < 4) failures.push_back(why + ": " + describe(a));
    }
};

// Here k counts writes only, while the positions stored in the result refer to the whole trace.
// When a write fits no step the walk ends early, and what was reached until then stays in the
// result for the later checks.
WriteWalk walkWrites(const std::vector<BusAccess>& accesses) {
    WriteWalk w;
    std::vector<std::size_t> writes;
    for (std::size_t i = 0; i < accesses.size(); ++i)
        if (accesses[i].write) writes.push_back(i);
    std::size_t k = 0;
    auto at = [&](std::size_t n) -> const BusAccess& { return accesses[writes[n]]; };
    auto is = [&](std::size_t n, std::uint16_t port, std::uint16_t value, std::uint8_t width = 8) {
        return n < writes.size() && at(n).port == port && at(n).value == value && at(n).width == width;
    };

    // The boot-loader check selects the secondary slave.
    if (writes.empty()) return w;
    if (!is(0, secondary + 6, 0xB0)) {
        w.fail("the first write is not the boot-loader check's select", at(0));
        return w;
    }
    k = 1;
    // User mode opens the probe with the secondary master's select; boot-
    // loader mode goes straight to the download, which selects the slave.
    if (is(k, secondary + 6, 0xA0)) {
        if (bootLoaderSeen(accesses)) w.fail("the probe ran although the drive showed 0xD000", at(k));
        // A pair is a select and then 0x08 to register 7. A pair that comes after an answer is
        // reported but still followed, so base, select and found describe the last position
        // probed.
        while (w.probePairs < 4 && is(k, probeOrder[w.probePairs].base + 6, probeOrder[w.probePairs].select) &&
               is(k + 1, probeOrder[w.probePairs].base + 7, 0x08)) {
            if (w.found) w.fail("the probe went on after a position answered", at(k));
            w.base = probeOrder[w.probePairs].base;
            w.select = probeOrder[w.probePairs].select;
            w.found = probeAnswered(accesses, writes[k + 1]);
            ++w.probePairs;
            k += 2;
        }
        if (!w.found) {
            if (k < writes.size()) w.fail("a write after no position answered the probe", at(k));
            return w;
        }
        if (k < writes.size() && is(k, w.base + 7, 0xA1)) {
            w.identifyCommands.push_back(writes[k]);
            if (!identificationAt(accesses, writes[k]).complete()) {
                if (k + 1 < writes.size()) w.fail("a write after the first identification failed", at(k + 1));
                return w;
            }
            ++k;
        } else if (k < writes.size()) {
            w.fail("a write where the probe or the identification command belongs", at(k));
            return w;
        }
    } else {
        // Also reached when the select was the run's only write. k is then past the end, so the
        // failure names write 0 instead.
        if (!bootLoaderSeen(accesses)) w.fail("the download began without the probe or a drive showing 0xD000", at(k < writes.size() ? k : 0));
        w.bootMode = true;
        w.base = secondary;
        w.select = 0xB0;
    }

    // The download: selects, the command with its parameters (user mode
    // only), the whole block, then the second identification.
    for (; k < writes.size(); ++k) {
        const BusAccess& a = at(k);
        // Set before the write is judged, so even a wrong write counts as a started download in
        // checkOutcome.
        w.downloadStarted = true;
        if (a.width == 8 && a.port == w.base + 6 && a.value == w.select) continue;
        // The four writes count as one step and must follow directly on a select. They are
        // accepted once, before any data; k += 3 and the loop's own step together pass over them.
        if (!w.bootMode && !w.commandWritten && w.dataWords == 0 && is(k, w.base + 1, 0x00) &&
            is(k + 1, w.base + 4, 0xFF) && is(k + 2, w.base + 5, 0xFF) && is(k + 3, w.base + 7, 0x35) && k > 0 &&
            is(k - 1, w.base + 6, w.select)) {
            w.commandWritten = true;
            k += 3;
            continue;
        }
        if (a.width == 16 && a.port == w.base && w.dataWords < blockWords &&
            (w.bootMode || w.commandWritten)) {
            // Neighbouring words need neighbouring indices in the whole trace. With the first word
            // at access 900, the eleventh must be access 910; a status read in between pushes it
            // to 911 and is reported.
            if (w.dataWords == 0) {
                w.firstData = writes[k];
            } else if (writes[k] != w.firstData + w.dataWords) {
                w.fail("the data block is broken up by other accesses", a);
            }
            w.block.push_back(a.value);
            ++w.dataWords;
            continue;
        }
        // Accepted only once all 26624 words are out, and it has to be the run's last write.
        if (w.dataWords == blockWords && a.port == w.base + 7 && a.value == 0xA1 && a.width == 8) {
            w.identifyCommands.push_back(writes[k]);
            if (k + 1 < writes.size()) w.fail("a write after the identification that ends the run", at(k + 1));
            return w;
        }
        w.fail("a write that no operation under way makes", a);
        return w;
    }
    return w;
}

// The cells the program writes: the frame, the pictures, the fields and
// the lines of the update sequence and the download; and wherever text
// from the drive reaches through the character writer.
std::vector<bool> permittedCells(const std::vector<BusAccess>& accesses, const WriteWalk& walk, bool succeeded) {
    std::vector<bool> cells(80 * 25, false);
    auto span = [&](int y, int from, int to) {
        for (int x = from; x <= to; ++x) cells[static_cast<std::size_t>((y - 1) * 80 + x - 1)] = true;
    };
    for (int y : {1, 2, 3, 21, 22, 23}) span(y, 1, 80);
    for (int y = 7; y <= 16; ++y) {
        span(y, 36, 74);  // the information table
        span(y, 10, 31);  // the pictures
    }
    span(5, 44, 61);   // mode text
    span(6, 44, 59);   // the boot-loader check's byte count
    span(17, 23, 61);  // byte count lines
    span(18, 23, 56);  // download messages, the checksum code
    span(19, 16, 61);  // status line
    span(20, 23, 60);  // completion failures

    // Plays the text through the screen model and permits each cell it touches. Eighteen
    // characters side by side from column 56 end at 73, inside the table already, so the model
    // matters for text that lands elsewhere.
    auto follow = [&](int x, int y, const std::string& text) {
        ScreenModel model(80, 25, Cell{' ', 0}, 1, 1);
        model.coloured(x, y, 0, text);
        const std::vector<bool> touched = model.takeTouched();
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (touched[i]) cells[i] = true;
    };
    if (!walk.bootMode && !walk.identifyCommands.empty()) {
        const Identification first = identificationAt(accesses, walk.identifyCommands.front());
        if (first.complete()) {
            // c_str() ends the text at its first zero byte.
            follow(56, 12, first.field(27, 18).c_str());
            follow(43, 15, first.field(23, 4).c_str());
        }
    }
    if (succeeded && walk.dataWords == blockWords && !walk.identifyCommands.empty()) {
        const Identification last = identificationAt(accesses, walk.identifyCommands.back());
        if (last.complete()) follow(61, 15, last.field(23, 4).c_str());
    }
    return cells;
}

void checkScreen(const RunRecord& run, const WriteWalk& walk, std::vector<std::string>& failures) {
    sim::MemoryScreen& screen = *run.screen;
    if (!screen.refusedAccesses().empty()) failures.push_back("screen access outside the cells: " + screen.refusedAccesses().front());
    if (screen.cursorX() != 1 || screen.cursorY() != 23 || !screen.cursorVisible())
        failures.push_back("the cursor is not left visible at (1,23)");
    const std::vector<bool> permitted = permittedCells(run.accesses, walk, run.exitCode == 0);
    // A cell outside the layout should hold a space in the starting attribute without its top bit:
    // a fill of 0x9F leaves 0x1F.
    const Cell cleared{' ', static_cast<std::uint8_t>(run.startFill.attribute & 0x7F)};
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) {
            if (permitted[static_cast<std::size_t>((y - 1) * 80 + x - 1)]) continue;
            const Cell c = screen.cell(x, y);
            if (c.character == cleared.character && c.attribute == cleared.attribute) continue;
            // Only the first stray cell is reported, so a spoilt screen adds one line and not
            // hundreds.
            failures.push_back("cell (" + std::to_string(x) + "," + std::to_string(y) + ") outside the layout holds " +
                               hex(c.character) + "/" + hex(c.attribute));
            return;
        }
    }
}

// The screen is looked at only when the run had the 80x25 screen.
void checkOutcome(const RunRecord& run, const WriteWalk& walk, std::vector<std::string>& failures) {
    auto expectMessage = [&](const char* message) {
        if (run.screen != nullptr && !shows(*run.screen, 7, 22, message))
            failures.push_back(std::string("the message line does not read ") + message);
    };
    const bool blockWhole = walk.dataWords == blockWords;
    switch (run.exitCode) {
    case 0:
        // The last identification has to lie after the first data word; otherwise, in user mode,
        // the one made before the download would pass for it.
        if (!blockWhole || walk.identifyCommands.empty() ||
            !identificationAt(run.accesses, walk.identifyCommands.back()).complete() ||
            walk.identifyCommands.back() < walk.firstData)
            failures.push_back("success without the whole block and an identification after it");
        if (run.screen != nullptr && !shows(*run.screen, 16, 19, success))
            failures.push_back("success without its status text");
        break;
    case 1:
        if (walk.downloadStarted || walk.bootMode) failures.push_back("exit code 1 after the download began");
        expectMessage(walk.found ? error2 : error1);
        break;
    case 6:
        if (!blockWhole) failures.push_back("Error4 without the whole block written");
        expectMessage(error4);
        break;
    case 8:
        // User mode may end with this code only after an identification command or a download
        // write. Boot-loader mode may do so before it has written anything more than the first
        // select.
        if (!walk.bootMode && !walk.downloadStarted && walk.identifyCommands.empty())
            failures.push_back("Error3 before the download");
        // User mode makes one identification before the download and boot-loader mode none, so a
        // further one means that the run had already got past the data.
        if (walk.identifyCommands.size() > (walk.bootMode ? 0u : 1u))
            failures.push_back("an identification after the download failed");
        expectMessage(error3);
        break;
    default:
        failures.push_back("exit code " + std::to_string(run.exitCode) + " is not one the update sequence has");
    }
    // Holds whatever the exit code: once one word is sent, all 26624 must follow, even when the
    // image fails on the way.
    if (walk.dataWords != 0 && !blockWhole) failures.push_back("the data block was cut short");
    if (blockWhole && !run.expectedBlock.empty() && walk.block != run.expectedBlock) {
        std::size_t i = 0;
        while (walk.block[i] == run.expectedBlock[i]) ++i;
        failures.push_back("data word " + std::to_string(i) + " is " + hex(walk.block[i]) + ", the image gives " +
                           hex(run.expectedBlock[i]));
    }
    if (run.imageOpenAtEnd) failures.push_back("the image is still open when the run has ended");
}

void checkInterruptions(const RunRecord& run, const WriteWalk& walk, std::vector<std::string>& failures) {
    if (run.holds.size() != run.releases.size()) failures.push_back("interruptions held and not released");
    if (walk.dataWords == 0) return;
    bool covered = false;
    // Pairs the first hold with the first release, and so on. With the first word at access 900,
    // one pair needs a hold of at most 900 and a release of at least 900 + 26624 = 27524.
    for (std::size_t i = 0; i < run.holds.size() && i < run.releases.size(); ++i)
        if (run.holds[i] <= walk.firstData && run.releases[i] >= walk.firstData + walk.dataWords) covered = true;
    if (!covered) failures.push_back("the data block was not written with the interruptions held");
}

}  // namespace

// Adds up to 4000 + 100000 + 145010 + 50 + 100000 = 349060 ms. Both identifications are counted,
// though boot-loader mode makes only one. A wait made longer in the loader needs its term raised
// here and its polls in mostAccesses.
std::uint64_t longestRunMs() {
    const std::uint64_t probe = 4 * 100 * 10;
    const std::uint64_t identification = 2 * 50000;
    const std::uint64_t download = 5000 + 10000 + 5000 + 1250 * 100 + 10;
    return probe + identification + download + 50 + identification;
}

// Adds up to 411 + 150257 + 75383 + 150257 = 376308 accesses, the words of the block and of both
// identifications included.
std::size_t mostAccesses() {
    const std::size_t probe = 3 + 4 * (2 + 100);
    const std::size_t identification = 50000 + 1 + 50000 + 50000 + identifyWords;
    const std::size_t download = 5000 * 2 + 5 + 10000 * 2 + 5000 * 3 + 1 + blockWords + 1250 * 3 + 3;
    return probe + identification + download + identification;
}

std::vector<std::string> checkRun(const RunRecord& run) {
    std::vector<std::string> failures;
    if (run.endMs > longestRunMs())
        failures.push_back("the run took " + std::to_string(run.endMs) + " ms, longer than all its waits allow");
    if (run.accesses.size() > mostAccesses())
        failures.push_back("the run made " + std::to_string(run.accesses.size()) + " port accesses, more than all its polls");
    for (const BusAccess& a : run.accesses) {
        const bool dataPort = (a.port & 7) == 0;
        if (!inCommandBlock(a.port)) {
            failures.push_back("a port outside the two command blocks: " + describe(a));
            break;
        }
        // Register 0 takes 16-bit accesses and the others 8-bit; a mismatch either way fails. The
        // loop stops at the first bad access, but the walk below still runs.
        if ((a.width == 16) != dataPort) {
            failures.push_back("a register accessed with the wrong width: " + describe(a));
            break;
        }
    }
    const WriteWalk walk = walkWrites(run.accesses);
    failures.insert(failures.end(), walk.failures.begin(), walk.failures.end());
    checkOutcome(run, walk, failures);
    checkInterruptions(run, walk, failures);
    if (run.screen != nullptr) checkScreen(run, walk, failures);
    return failures;
}

// Bytes from failAt on count as 0, even within a pair: failAt 3 keeps byte 2 and zeroes byte 3. An
// image shorter than the payload is filled up in the same way.
std::vector<std::uint16_t> blockFor(const std::vector<std::uint8_t>& image, std::size_t failAt) {
    std::vector<std::uint16_t> words;
    std::uint16_t sum = 0;
    auto byte = [&](std::size_t i) -> std::uint8_t { return i < failAt && i < image.size() ? image[i] : 0; };
    for (std::size_t i = 0; i < payloadBytes; i += 2) {
        // The sum runs over bytes and wraps at 65536, while the words take the low byte first:
        // 0x34 and 0x12 add 0x46 and give the word 0x1234.
        sum = static_cast<std::uint16_t>(sum + byte(i) + byte(i + 1));
        words.push_back(static_cast<std::uint16_t>(byte(i) | (byte(i + 1) << 8)));
    }
    // A failed image still gives a block of full length, but its last word is one more than the
    // sum (0xFFFF wraps to 0), so the block does not match its own checksum.
    const bool failed = failAt < payloadBytes || image.size() < payloadBytes;
    words.push_back(static_cast<std::uint16_t>(failed ? sum + 1 : sum));
    return words;
}

}  // namespace qz::test
