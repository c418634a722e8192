// Fuzz target: a recording file, as a person may have edited it or a disk
// may have damaged it, read and then replayed to the whole program. The
// reading must give a clear answer for any bytes (never a crash); what it
// accepts must read back the same once written out again; and the replay
// must end, within the time of the program's waits, either as the
// recording ended or with a divergence that names a recorded line.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/linux/terminal/screen_message_line.h"
#include "recording/reader.h"
#include "run/qzload.h"
#include "sim/console/captured_output.h"
#include "sim/console/memory_screen.h"
#include "sim/replay.h"
#include "support/memory_files.h"

namespace qz::fuzz {

namespace {

class ReplayHolds final : public Interruptions {
public:
    void hold() override {}
    void release() override {}
};

class ReplayAccess final : public PortAccess {
public:
    int acquire() override { return 0; }
};

// All the waits of a run together stay well below this much virtual time.
constexpr std::uint64_t longestRunMs = 24ull * 3600 * 1000;

std::string rewritten(const record::Recording& recording) {
    std::string text = "qzrecord 1\n";
    for (const record::HeaderLine& line : recording.header)
        text += line.keyword + (line.rest.empty() ? "" : " " + line.rest) + "\n";
    for (const record::Entry& e : recording.entries) text += record::formatEntry(e) + "\n";
    return text;
}

}  // namespace

std::string recordingCase(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    record::Recording recording;
    const record::ParseResult parsed = record::parseRecording(text, recording);
    if (!parsed.ok) {
        if (parsed.why.empty()) return "a refusal without a reason";
        return "";
    }
    record::Recording again;
    const record::ParseResult reread = record::parseRecording(rewritten(recording), again);
    if (!reread.ok) return "an accepted recording does not read back: " + reread.why;
    if (rewritten(again) != rewritten(recording)) return "an accepted recording reads back otherwise";

    sim::VirtualClock clock;
    ReplayHolds interruptions;
    sim::Replay replay(recording, clock, interruptions);
    sim::MemoryScreen screen;
    sim::CapturedOutput output(true);
    test::MemoryFiles files;
    files.files["FW.QZF"] = test::MemoryFile(test::imageOf(0x5A));
    ReplayAccess access;
    Platform platform{replay, replay, screen, output, replay, files, interruptions, access};
    const char* argv[] = {"QZLOAD", "fw", nullptr};
    const int code = runQzload(2, argv, platform);
    replay.finish(code, screenMessageLine(screen), shown::screenRows(screen), screenMessageLine(screen));
    if (clock.now() > longestRunMs) return "the replay ran past the time of all the waits";
    const sim::Divergence& d = replay.divergence();
    if (!d.happened) return "";
    if (d.line > 0 && (d.entry >= recording.entries.size() || recording.lineOfEntry[d.entry] != d.line))
        return "the divergence names a line that is not its entry's";
    if (replay.report("f", "", "1.0.0").empty()) return "a divergence without a report";
    return "";
}

}  // namespace qz::fuzz

#ifndef QZ_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = qz::fuzz::recordingCase(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "recording: %s\n", failure.c_str());
        __builtin_trap();
    }
    return 0;
}
#endif
