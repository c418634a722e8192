// Fuzz target: the console's character writer and its neighbours (coloured
// text, standard output, printAt, cursor moves, colours, clearing) with
// arbitrary bytes at arbitrary positions, on an 80x25 screen or, for some
// inputs, on a screen of another size. After every operation the screen,
// the cursor and the current attribute must match an account of the
// console kept apart from its code, no access may fall outside the cells,
// and redirected standard output must carry exactly the bytes written.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_input.h"
#include "screen/console.h"
#include "sim/console/captured_output.h"
#include "sim/console/memory_screen.h"
#include "support/hostile_screen_model.h"

namespace qz::fuzz {

namespace {

// Drives the console and the model through the same operations and compares them. startX and
// startY keep the hardware cursor's place before the run, which check needs; expectedOutput grows
// over the whole run, and only while output is redirected.
struct ConsoleCase {
    sim::MemoryScreen& screen;
    sim::CapturedOutput& output;
    Console& console;
    test::ScreenModel& model;
    int startX;
    int startY;
    std::string expectedOutput;

    // Accounts for bytes sent to standard output. On the console they change the model's screen;
    // redirected, they leave the model alone and join expectedOutput through textMode, so "a\n" is
    // expected as a, CR, LF.
    void standard(const std::string& bytes) {
        if (output.isConsole()) {
            for (char c : bytes) model.putStandard(static_cast<std::uint8_t>(c));
        } else {
            expectedOutput += textMode(bytes);
        }
    }

    void step(Input& in) {
        // Values 0 to 7 have their own case and 8 falls to the bell: a byte of 17 gives 17 % 9 =
        // 8.
        switch (in.byte() % 9) {
        case 0: {
            // Declarators are evaluated left to right, so x always takes the earlier byte. Calls
            // placed directly in an argument list would have no fixed order, and one input could
            // then mean different cases.
            const int x = in.position(), y = in.position();
            const std::uint8_t scheme = in.byte();
            const std::string text = in.bytes(200);
            writeColoured(console, x, y, static_cast<ColourScheme>(scheme), text.c_str());
            model.coloured(x, y, scheme, text);
            break;
        }
        case 1: {
            const int x = in.position(), y = in.position();
            const std::uint16_t value = in.word();
            const std::string format = in.bytes(60);
            printAt(console, x, y, format.c_str(), value);
            // The cursor moves whether or not output is redirected; only the formatted text that
            // follows depends on where standard output goes.
            model.move(x, y);
            standard(test::ScreenModel::format(format.c_str(), value));
            break;
        }
        case 2: {
            const std::uint8_t byte = in.byte();
            writeCharacter(console, byte);
            // No redirection test here: the byte is expected on the screen in both modes, and
            // expectedOutput stays as it is.
            model.put(byte);
            break;
        }
        case 3: {
            const std::string bytes = in.bytes(200);  // zero bytes included
            // The length is passed because a zero byte inside the string must be written too, not
            // end the text.
            writeStandardOutput(console, bytes.data(), bytes.size());
            standard(bytes);
            break;
        }
        case 4: {
            const int x = in.position(), y = in.position();
            moveCursor(console, x, y);
            model.move(x, y);
            break;
        }
        case 5:
            clearScreen(console);
            model.clear();
            break;
        case 6: {
            const std::uint8_t colour = in.byte();
            setBackground(console, colour);
            model.background(colour);
            break;
        }
        case 7: {
            const std::uint8_t colour = in.byte();
            setForeground(console, colour);
            model.foreground(colour);
            break;
        }
        default:
            soundBell(console);
            // The bell follows standard output. Redirected, it is a single byte 7, which textMode
            // would leave unchanged, so it is added directly.
            if (output.isConsole()) model.put(7);
            else expectedOutput += '\a';
            break;
        }
    }

    // Returns the first difference found, or an empty string when both sides agree. Step 0 is the
    // state before any operation.
    std::string check(int step) {
        char where[48];
        std::snprintf(where, sizeof where, "after operation %d: ", step);
        if (!screen.refusedAccesses().empty()) return where + ("access outside the screen: " + screen.refusedAccesses().front());
        if (console.x != model.x() || console.y != model.y()) return where + std::string("cursor differs from the account");
        // Once placed, the hardware cursor follows every byte and every move.
        const bool placed = screen.cursorX() != startX || screen.cursorY() != startY;
        // Until the hardware cursor leaves its starting place it is not compared: the setup may
        // ask for column -3, while the console's own position must already lie within 1 to width.
        if (placed && (screen.cursorX() != console.x || screen.cursorY() != console.y))
            return where + std::string("hardware cursor left behind");
        if (console.x < 1 || console.x > console.width || console.y < 1 || console.y > console.height)
            return where + std::string("cursor outside the screen");
        if (console.attribute != model.attribute()) return where + std::string("current attribute differs");
        if (screen.bells() != model.bells()) return where + std::string("bells differ");
        const std::string cells = test::compareScreen(screen, model);
        if (!cells.empty()) return where + cells;
        // The comparison covers all bytes since the start. On the console expectedOutput stays
        // empty, so any captured byte is a failure.
        if (output.bytes() != expectedOutput) return where + std::string("redirected output differs");
        if (!output.writtenToConsole().empty()) return where + std::string("bytes sent to the console's file");
        return "";
    }
};

}  // namespace

std::string consoleCase(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t flags = in.byte();
    sim::MemoryScreenSetup setup;
    // The size bytes are taken only when this flag is set, so the flag also shifts the meaning of
    // the bytes after it. A byte of 250 gives 1 + 250 % 100 = 51 columns.
    if (flags & 1) {
        setup.columns = 1 + in.byte() % 100;
        setup.rows = 1 + in.byte() % 40;
    }
    setup.fill = Cell{' ', in.byte()};
    setup.cursorX = in.position();
    setup.cursorY = in.position();
    sim::MemoryScreen screen(setup);
    sim::CapturedOutput output((flags & 2) == 0);
    Console console = makeConsole(screen, output);
    // The model starts from the setup, not from the console, so an error in how makeConsole takes
    // over the cursor or attribute shows at check(0).
    test::ScreenModel model(setup.columns, setup.rows, setup.fill, setup.cursorX, setup.cursorY);
    ConsoleCase c{screen, output, console, model, setup.cursorX, setup.cursorY, {}};
    std::string failure = c.check(0);
    // Each step takes at least one byte, so the input runs out by itself; the limit bounds the
    // cost of long inputs. A step cut short by the end of the input still completes, with zeros.
    for (int step = 1; failure.empty() && !in.empty() && step <= 400; ++step) {
        c.step(in);
        failure = c.check(step);
    }
    return failure;
}

}  // namespace qz::fuzz

#ifndef QZ_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = qz::fuzz::consoleCase(data, size);
    // The message must be printed first, as the trap ends the process.
    if (!failure.empty()) {
        std::fprintf(stderr, "console: %s\n", failure.c_str());
        __builtin_trap();
    }
    return 0;
}
#endif
