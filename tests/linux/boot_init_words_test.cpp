// The Linux medium's /init chooses its words by phrases of what qzload and
// qzinfo wrote on standard error. Each phrase it looks for must be in the
// lines of the stage it stands for, and in no line of a stage that may
// leave the drive programming: else the medium would ask for no wait where
// it must hold the keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/linux/ports/legacy_port_hint.h"
#include "platform/linux/words/run_stage_lines.h"

namespace qz::linux_host {
namespace {

std::string bootInit() {
    std::ifstream file(std::string(QZ_FIXTURES_DIR) + "/../../scripts/media/boot_init");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The phrases of `said PROGRAM "PHRASE"`, in the order the script tries them.
std::vector<std::string> phrasesLookedFor(const std::string& script) {
    std::vector<std::string> phrases;
    const std::regex said(R"re(said [^ ]+ "([^"]+)")re");
    for (std::sregex_iterator it(script.begin(), script.end(), said), end; it != end; ++it)
        phrases.push_back((*it)[1]);
    return phrases;
}

bool has(const char* lines, const std::string& phrase) { return std::string(lines).find(phrase) != std::string::npos; }

TEST(BootInitWords, EachPhraseNamesItsStageAndNoStageThatMayBeProgramming) {
    const std::vector<std::string> phrases = phrasesLookedFor(bootInit());
    const std::vector<std::string> expected = {"may not be at the legacy IDE ports", "before the download command",
                                               "before the firmware block", "ended its update"};
    ASSERT_EQ(phrases, expected);
    struct Stage {
        RunStage stage;
        const char* phrase;  // the one that must find it; nullptr: none may
    };
    const Stage stages[] = {
        {RunStage::beforeCommand, "before the download command"},
        {RunStage::awaitingBlock, "before the firmware block"},
        {RunStage::driveEnded, "ended its update"},
        {RunStage::blockSent, nullptr},
        {RunStage::stoppedWaiting, nullptr},
    };
    for (const Stage& s : stages) {
        for (const char* lines : {whereTheRunStood(s.stage), whereTheFailedDownloadStood(s.stage)}) {
            for (std::size_t i = 1; i < phrases.size(); ++i) {
                const bool found = has(lines, phrases[i]);
                // The script tries the phrases in order: the first found decides.
                if (s.phrase != nullptr && phrases[i] == s.phrase) {
                    EXPECT_TRUE(found) << "\"" << phrases[i] << "\" not in: " << lines;
                    break;
                }
                EXPECT_FALSE(found) << "\"" << phrases[i] << "\" wrongly in: " << lines;
            }
        }
    }
}

TEST(BootInitWords, TheControllerHintIsRecognised) {
    const std::vector<std::string> phrases = phrasesLookedFor(bootInit());
    ASSERT_FALSE(phrases.empty());
    const std::string hint = legacyPortHint({PciFunction{"0000:00:1f.2", 0x010601}}, "qzinfo");
    EXPECT_NE(hint.find(phrases.front()), std::string::npos) << hint;
    EXPECT_EQ(legacyPortHint({}, "qzinfo").find(phrases.front()), std::string::npos);
}

// The text of the script's function NAME, or nothing.
std::string functionText(const std::string& script, const std::string& name) {
    const std::size_t start = script.find("\n" + name + "() {");
    const std::size_t end = script.find("\n}\n", start);
    if (start == std::string::npos || end == std::string::npos) return "";
    return script.substr(start + 1, end + 2 - start);
}

// What sh writes running PROGRAM with the ARGUMENTS.
std::string runShell(const std::string& program, const std::string& arguments) {
    char path[] = "/tmp/qz_explain_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "no temporary file";
    close(fd);
    {
        std::ofstream file(path);
        file << program;
    }
    std::string output;
    if (FILE* shell = popen(("sh " + std::string(path) + " " + arguments).c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, shell) != nullptr) output += buffer;
        pclose(shell);
    }
    std::remove(path);
    return output;
}

// What the medium says after qzload ends with CODE: its explain_qzload run
// by sh, with the helpers it calls replaced by ones that print their words.
std::string wordsAfterQzload(const std::string& script, int code) {
    const std::string explain = functionText(script, "explain_qzload");
    if (explain.empty()) return "no explain_qzload in the script";
    return runShell("power_off_after_key() { printf '%s\\n' \"$@\"; }\n"
                    "power_off_below_box() { printf '%s\\n' \"$@\"; }\n"
                    "held_below_box() { printf '%s\\n' \"$1\" hold_keys; }\n"
                    "after_stop() { printf '%s\\n' \"$1\" 'after_stop'; }\n"
                    "after_no_drive() { printf '%s\\n' \"$2\"; }\n"
                    "fresh_line() { :; }\n"
                    "say() { printf '%s\\n' \"$@\"; }\n"
                    "hold_keys() { echo hold_keys; }\n" +
                        explain + "explain_qzload \"$1\"\n",
                    std::to_string(code));
}

// Every end that qzload documents gets words of its own; only an end it
// never gives is called one it should not. The ends by a signal go on to
// the lines qzload wrote about where the run stood.
TEST(BootInitWords, EveryDocumentedEndOfTheFlasherHasItsOwnWords) {
    const std::string script = bootInit();
    const std::string unexpected = "the flasher ended in a way it should not";
    struct End {
        int code;
        const char* words;
    };
    const End ends[] = {
        {0, "Exit code 0: the update was written"},
        {1, "Exit code 1: no drive answered"},
        {2, "Exit code 2: the flasher could not take its image"},
        {4, "Exit code 4: the flasher could not take its image"},
        {5, "Exit code 5: the IDE ports cannot be reached"},
        {6, "Exit code 6: the image was sent"},
        {8, "Exit code 8: the download failed (Error3)"},
        {9, "Exit code 9: the flasher could not use the console"},
        {11, "Exit code 11: not the drive confirmed"},
        {129, "Exit code 129: the flasher was interrupted.\nafter_stop"},
        {130, "Exit code 130: the flasher was interrupted.\nafter_stop"},
        {131, "Exit code 131: the flasher was interrupted.\nafter_stop"},
        {143, "Exit code 143: the flasher was interrupted.\nafter_stop"},
        {148, "Exit code 148: Ctrl-Z ended the flasher.\nafter_stop"},
    };
    for (const End& e : ends) {
        const std::string words = wordsAfterQzload(script, e.code);
        EXPECT_NE(words.find(e.words), std::string::npos) << "exit code " << e.code << ": " << words;
        EXPECT_EQ(words.find(unexpected), std::string::npos) << "exit code " << e.code << ": " << words;
    }
    const std::string odd = wordsAfterQzload(script, 77);
    EXPECT_NE(odd.find(unexpected), std::string::npos) << odd;
    EXPECT_NE(odd.find("hold_keys"), std::string::npos) << "an end it should not give is held: " << odd;
}

// What the console shows after qzload ends with CODE, having written
// lines with the PHRASE: the script's own ending helpers, run by sh with no
// serial port, down to the last key, which switches off at once. The hold
// leaves its row blank, the line end-free last row is the key's.
std::string rowsAfterQzload(const std::string& script, int code, const std::string& phrase) {
    std::string program = "serial= hold_seconds=125 program=qzload recorded=yes recording=/nowhere/qzload.rec\n"
                          "cable_advice=\"Check the drive's cable, power and jumpers.\"\n"
                          "said() { case \"$QZ_SAID\" in *\"$2\"*) true ;; *) false ;; esac; }\n"
                          "fresh_line() { :; }\nhold_keys() { :; }\ndrop_keys() { :; }\n"
                          "read() { :; }\npoweroff() { exit 0; }\n";
    for (const char* name : {"say", "power_off_after_key", "power_off_below_box", "recording_to_serial", "recording_line",
                             "off_after_key", "after_no_drive", "held_below_box", "after_stop", "explain_qzload"}) {
        const std::string text = functionText(script, name);
        if (text.empty()) return std::string("no ") + name + " in the script";
        program += text;
    }
    program += "QZ_SAID=\"$2\" explain_qzload \"$1\"\n";
    return runShell(program, std::to_string(code) + " '" + phrase + "'");
}

// After every end at which qzload's box is on the screen, the medium's
// words take the two rows below it and no more, each whole within the 80
// columns: one line, and the key's row, after which nothing may scroll.
TEST(BootInitWords, EveryEndAfterTheFlashersBoxFitsTheTwoRowsBelowIt) {
    const std::string script = bootInit();
    const char* phrases[] = {"", "may not be at the legacy IDE ports", "before the download command",
                             "before the firmware block", "ended its update"};
    for (int code : {0, 1, 6, 8, 11, 129, 130, 131, 143, 148, 77, 255}) {
        for (const char* phrase : phrases) {
            const std::string rows = rowsAfterQzload(script, code, phrase);
            const std::size_t end = rows.find('\n');
            const std::string where = "exit code " + std::to_string(code) + ", \"" + phrase + "\": " + rows;
            ASSERT_NE(end, std::string::npos) << where;
            EXPECT_EQ(rows.find('\n', end + 1), std::string::npos) << "more than two rows, " << where;
            EXPECT_GT(end, 0u) << where;
            EXPECT_LE(end, 80u) << where;
            EXPECT_GT(rows.size() - end - 1, 0u) << "no key's row, " << where;
            EXPECT_LE(rows.size() - end - 1, 80u) << where;
        }
    }
    // The update's words say it was written and what to do next.
    EXPECT_EQ(rowsAfterQzload(script, 0, ""),
              "Exit code 0: the update was written and the drive identified itself again.\n"
              "Any key switches the PC off; switch it on again to start the new firmware.");
}

}  // namespace
}  // namespace qz::linux_host
