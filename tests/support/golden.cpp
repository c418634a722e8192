#include "support/golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sim/console/screen_dump.h"

namespace qz::test {

namespace {

std::string fixturePath(const std::string& name) {
    return std::string(QZ_FIXTURES_DIR) + "/" + name + ".screen";
}

bool updateRequested() {
    const char* value = std::getenv("QZ_UPDATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

// False means the file could not be opened. An empty file gives true and an empty text, so it is
// compared and not reported as missing.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    text = contents.str();
    return true;
}

}  // namespace

::testing::AssertionResult matchesGolden(TextScreen& screen, const std::string& name) {
    const std::string path = fixturePath(name);
    if (updateRequested()) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << sim::dumpScreen(screen);
        // A file that could not be opened also leaves the stream failed, so this test catches it
        // without one of its own.
        if (!out) return ::testing::AssertionFailure() << "could not write the fixture " << path;
        return ::testing::AssertionFailure()
               << "fixture " << path << " rewritten from the current screen (QZ_UPDATE_GOLDEN=1): "
               << "check it by eye, then run again without QZ_UPDATE_GOLDEN";
    }
    std::string fixture;
    if (!readFile(path, fixture))
        return ::testing::AssertionFailure() << "no fixture " << path
                                             << " (QZ_UPDATE_GOLDEN=1 writes it); the screen as it stands:\n"
                                             << sim::dumpScreen(screen);
    sim::ScreenComparison comparison = sim::compareWithFixture(screen, fixture);
    if (comparison.matches) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "screen differs from " << path << "\n" << comparison.report;
}

}  // namespace qz::test
