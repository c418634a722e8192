// The hold after a download that may have left the drive programming: on
// virtual time, with keys typed at chosen moments.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/flash/key_hold.h"
#include "sim/console/memory_screen.h"
#include "sim/console/scripted_keyboard.h"
#include "sim/clock/virtual_clock.h"

namespace qz {
namespace {

std::string rowText(sim::MemoryScreen& screen, int y) {
    std::string text;
    for (int x = 1; x <= screen.columns(); ++x) text += static_cast<char>(screen.cell(x, y).character);
    return text;
}

std::string trimmed(std::string text) {
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// What the row showed at each pause, once per change.
struct RowWatcher final : sim::PauseListener {
    sim::MemoryScreen& screen;
    int y;
    std::vector<std::string> shown;
    RowWatcher(sim::MemoryScreen& s, int row) : screen(s), y(row) {}
    void paused(std::uint32_t, std::uint64_t) override {
        const std::string now = trimmed(rowText(screen, y));
        if (shown.empty() || shown.back() != now) shown.push_back(now);
    }
};

struct Hold {
    sim::VirtualClock clock;
    sim::ScriptedKeyboard keyboard{clock};
    sim::MemoryScreen screen{sim::MemoryScreenSetup{80, 25, 1, 25, Cell{' ', 0x07}}};
    RowWatcher watcher{screen, 25};
    Hold() { clock.setListener(&watcher); }
};

TEST(KeyHold, LastsTheFlashersWholeCompletionLimit) {
    EXPECT_EQ(keyHoldMilliseconds, 125000u);
}

// Keys at once, in the middle and at the very end: none survives the hold,
// and the time is the whole limit however many come.
TEST(KeyHold, EveryKeyInTheHoldIsThrownAway) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> keysAt;
    };
    const Case cases[] = {
        {"no key", {}},
        {"a reflex key at once", {0}},
        {"keys held down through the hold",
         {0, 50, 100, 150, 200, 60000, 60030, 60060, 124900, 124950, 124999}},
        {"a key in the last moment", {124999}},
    };
    for (const Case& c : cases) {
        Hold h;
        for (std::uint64_t at : c.keysAt) ASSERT_TRUE(h.keyboard.add(at, ' '));
        const KeyHoldResult result = holdKeys(h.clock, h.keyboard, h.screen, keyHoldMilliseconds);
        EXPECT_EQ(result.pausedMilliseconds, keyHoldMilliseconds) << c.what;
        EXPECT_GE(h.clock.now(), keyHoldMilliseconds) << c.what;
        EXPECT_EQ(result.keysDropped, c.keysAt.size()) << c.what;
        EXPECT_EQ(h.keyboard.remaining(), 0) << c.what;
        EXPECT_FALSE(h.keyboard.keyWaiting()) << c.what;
    }
}

// One row says why and counts down every second; the rest of the screen
// stays as it was, and the row is blank at the end with the cursor at its
// start, so that the prompt after it does not scroll the screen.
TEST(KeyHold, CountsDownOnTheCursorsRowAndLeavesItBlank) {
    Hold h;
    h.screen.setCell(1, 24, Cell{'E', 0x07});
    holdKeys(h.clock, h.keyboard, h.screen, 5000);
    const std::string why = "Leave the power on: the drive may still be writing its flash. Keys wait ";
    const std::vector<std::string> expected = {why + "  5 s.", why + "  4 s.", why + "  3 s.", why + "  2 s.",
                                               why + "  1 s.", ""};
    EXPECT_EQ(h.watcher.shown.size(), 5u);  // the blank row comes after the last pause
    EXPECT_EQ(trimmed(rowText(h.screen, 25)), "");
    for (std::size_t i = 0; i < h.watcher.shown.size(); ++i) EXPECT_EQ(h.watcher.shown[i], expected[i]) << i;
    EXPECT_LE((why + "125 s.").size(), 80u);
    EXPECT_EQ(h.screen.cursorX(), 1);
    EXPECT_EQ(h.screen.cursorY(), 25);
    EXPECT_TRUE(h.screen.cursorVisible());
    EXPECT_EQ(rowText(h.screen, 24)[0], 'E');
    EXPECT_TRUE(h.screen.refusedAccesses().empty());
}

TEST(KeyHold, TheFullLimitShowsThreeDigits) {
    Hold h;
    holdKeys(h.clock, h.keyboard, h.screen, keyHoldMilliseconds);
    ASSERT_FALSE(h.watcher.shown.empty());
    EXPECT_NE(h.watcher.shown.front().find("Keys wait 125 s."), std::string::npos) << h.watcher.shown.front();
    EXPECT_EQ(h.watcher.shown.size(), 125u);
}

// Only the tests' own argument shortens the hold; nothing given or anything
// else holds the whole limit.
TEST(KeyHold, OnlyAGoodTestArgumentShortensTheHold) {
    struct Case {
        std::vector<const char*> arguments;
        std::uint32_t milliseconds;
        bool understood;
    };
    const std::uint32_t full = keyHoldMilliseconds;
    const Case cases[] = {
        {{}, full, true},
        {{"/TEST:8"}, 8000, true},
        {{"/test:8"}, 8000, true},
        {{"/TEST:125"}, 125000, true},
        {{"/TEST:1"}, 1000, true},
        {{"/TEST:0"}, full, false},
        {{"/TEST:126"}, full, false},
        {{"/TEST:99999999999"}, full, false},
        {{"/TEST:"}, full, false},
        {{"/TEST:8x"}, full, false},
        {{"/TEST:-8"}, full, false},
        {{"/TEST8"}, full, false},
        {{"8"}, full, false},
        {{""}, full, false},
        {{"/TEST:8", "/TEST:8"}, full, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"QZWAIT"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const KeyHoldRequest request = keyHoldFromArguments(static_cast<int>(argv.size()), argv.data());
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(request.milliseconds, c.milliseconds) << shown;
        EXPECT_EQ(request.understood, c.understood) << shown;
    }
}

// The Linux medium is a shell script: its figure must be the flasher's.
TEST(KeyHold, TheLinuxMediumHoldsAsLong) {
    std::ifstream init(std::string(QZ_FIXTURES_DIR) + "/../../scripts/media/boot_init");
    ASSERT_TRUE(init.good());
    std::stringstream text;
    text << init.rdbuf();
    EXPECT_NE(text.str().find("\nhold_seconds=" + std::to_string(keyHoldMilliseconds / 1000) + "\n"),
              std::string::npos);
}

}  // namespace
}  // namespace qz
