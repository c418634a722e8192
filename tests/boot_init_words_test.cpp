// The Linux medium's /init chooses its words by phrases of what qzload and
// qzinfo wrote on standard error. Each phrase it looks for must be in the
// lines of the stage it stands for, and in no line of a stage that may
// leave the drive programming: else the medium would ask for no wait where
// it must hold the keys.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/legacy_port_hint.h"
#include "platform/linux/run_stage_lines.h"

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

}  // namespace
}  // namespace qz::linux_host
