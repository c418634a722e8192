/*
 * Prepares the recordings of a run and rebuilds a recorded run's command line. Before anything
 * runs, the replay is read and checked, then the new recording file is created; the order matters,
 * since a bad replay then leaves no new file behind. The headers of the recording decide which
 * program is replayed, in which dialect and with which words, and SimRecording writes such headers
 * at the start of a new one.
 */
#include "tools/qzsim/host_record.h"

#include <unistd.h>

#include <algorithm>

#include "platform/linux/terminal/console_rows.h"
#include "recording/record_header.h"
#include "recording/run_recording.h"
#include "tools/qzsim/scenario.h"

namespace qz::qzsim {

int prepareRecordings(const Options& options, record::Recording& replayed, RunExtras& extras, std::string& why) {
    constexpr int cannotCreate = 73;  // as for qzsim's other files
    if (options.replayFile != nullptr) {
        if (!loadReplay(options, replayed, why) || !recordedImageOpens(options, replayed, why))
            return badRecordingExitCode;
        // Set only after both checks pass. It points at the caller's object, which must outlive
        // the run.
        extras.replay = &replayed;
    }
    if (options.recordFile != nullptr) {
        extras.recordFile = record::createRecordingFile(options.recordFile, why);
        if (extras.recordFile < 0) return cannotCreate;
    }
    return 0;
}

// Call it only while recordFile holds an open descriptor and options name the file. The -1 keeps
// the closed descriptor from being used again.
void discardRecording(const Options& options, RunExtras& extras) {
    ::close(extras.recordFile);
    ::unlink(options.recordFile);
    extras.recordFile = -1;
}

std::string complaintInRows(const std::string& lines) {
    const std::string name = "qzsim: ";
    std::string rows = linux_host::inConsoleRows(lines);
    // The caller's complaint adds its own "qzsim: " and line end, so the first prefix and the last
    // newline go; prefixes on later rows stay.
    if (rows.rfind(name, 0) == 0) rows.erase(0, name.size());
    if (!rows.empty() && rows.back() == '\n') rows.pop_back();
    return rows;
}

bool loadReplay(const Options& options, record::Recording& recording, std::string& why) {
    const record::ParseResult result = record::readRecordingFile(options.replayFile, recording);
    if (result.ok) {
        const std::string program = replayedProgram(recording).info ? "qzinfo" : "qzload";
        // replayedProgram takes whatever is not qzinfo for qzload, so the name is compared again
        // here, with its blank, to refuse other programs.
        if (recording.headerValue("program").rfind(program + " ", 0) == 0) return true;
        why = std::string(options.replayFile) + ": the program line names neither qzload nor qzinfo";
        return false;
    }
    const std::string path = options.replayFile;
    if (result.line > 0) why = path + ":" + std::to_string(result.line) + ": " + result.why;
    else if (result.why.find(path) != std::string::npos) why = result.why;  // about the file, it names it
    else why = path + ": " + result.why;
    return false;
}

// A recording whose run had its image replays only with that image: one
// that cannot be opened would part at once, far from the cause.
bool recordedImageOpens(const Options& options, const record::Recording& recording, std::string& why) {
    const ReplayedProgram replayed = replayedProgram(recording);
    const std::string recorded = recording.headerValue("image");
    // An image that was opened is described by three words, thus two blanks. A description ending
    // in " cannot be opened" has at least three blanks, so such a run needs no image now.
    if (replayed.info || std::count(recorded.begin(), recorded.end(), ' ') != 2) return true;
    std::vector<std::string> storage;
    const ProgramArguments arguments = replayArguments(options, replayed, storage);
    const std::string image = record::imageDescription(arguments.argc, arguments.argv);
    const std::string unopened = " cannot be opened";
    if (image.size() < unopened.size() || image.compare(image.size() - unopened.size(), unopened.size(), unopened) != 0)
        return true;
    // For "FW.QZF 61440 1A2B" size is 7 and code is 13, which cuts out "FW.QZF", "61440" and
    // "1A2B".
    const std::size_t size = recorded.find(' ') + 1;
    const std::size_t code = recorded.find(' ', size) + 1;
    const std::string needed = recorded.substr(0, size - 1);
    const std::string opened = image.substr(0, image.size() - unopened.size());
    why = complaintInRows("qzsim: " + std::string(options.replayFile) + " needs the image " + needed + " (" +
                          recorded.substr(size, code - size - 1) + " bytes, checksum code " + recorded.substr(code) +
                          "),\nqzsim: and " + opened + " cannot be opened: nothing ran\n");
    return false;
}

ReplayedProgram replayedProgram(const record::Recording& recording) {
    ReplayedProgram program;
    const std::string line = recording.headerValue("program");
    program.info = line.rfind("qzinfo ", 0) == 0;
    program.linuxDialect = line.find(" linux") != std::string::npos;
    program.words = recording.headerValue("arguments");
    program.confirmed = recording.headerValue("confirmed");
    program.hasConfirmed = recording.hasHeader("confirmed");
    return program;
}

ProgramArguments replayArguments(const Options& options, const ReplayedProgram& replayed,
                                 std::vector<std::string>& storage) {
    ProgramArguments arguments = programArguments(options);
    if (replayed.linuxDialect) arguments.argv[0] = replayed.info ? "qzinfo" : "qzload";
    if (options.argumentCount > 0 || replayed.words.empty()) return arguments;
    storage.clear();
    // Splits at each blank and keeps empty words: "fw  /C" gives "fw", "" and "/C". Words beyond
    // maxArguments are dropped.
    for (std::size_t from = 0; from <= replayed.words.size() && storage.size() < maxArguments;) {
        const std::size_t blank = std::min(replayed.words.find(' ', from), replayed.words.size());
        storage.push_back(replayed.words.substr(from, blank - from));
        from = blank + 1;
    }
    // Pointers are taken only once storage is complete, because a growing vector moves its
    // strings. The caller must keep storage unchanged while it uses the arguments.
    for (const std::string& word : storage) arguments.argv[arguments.argc++] = word.c_str();
    arguments.argv[arguments.argc] = nullptr;
    return arguments;
}

SimRecording::SimRecording(int fd, const sim::VirtualClock& clock, bool info, const char* dialect, int argc,
                           const char* const* argv)
    : time_(clock), recorder_(fd, time_) {
    record::writeProgramHeader(recorder_, info ? "qzinfo" : "qzload", std::string(dialect) + " simulated", argc, argv);
    recorder_.header("kernel", record::kernelDescription());
    if (!info) record::writeImageHeader(recorder_, argc, argv);
}

}  // namespace qz::qzsim
