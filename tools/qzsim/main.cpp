// qzsim: qzload on a simulated IDE bus and QZ drive.
#include <cstdio>
#include <string>

#include "tools/qzsim/host/host_outputs.h"
#include "tools/qzsim/host/host_run.h"
#include "tools/qzsim/options.h"

namespace {

// Borrows the stream and does not close it, which suits stdout and stderr.
class StreamOut final : public qz::qzsim::TextOut {
public:
    explicit StreamOut(std::FILE* stream) : stream_(stream) {}
    void write(const char* text, std::size_t count) override { std::fwrite(text, 1, count, stream_); }

private:
    std::FILE* stream_;
};

// Hands the code back, so that a caller can complain and return in one statement.
int complain(const std::string& why, int code) {
    std::fprintf(stderr, "qzsim: %s\n", why.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qz::qzsim;
    static Options options;
    StreamOut out(stdout);
    StreamOut errors(stderr);
    std::string why;
    switch (parseOptions(argc, argv, options)) {
    case Request::help:
        writeHelp(out);
        return 0;
    case Request::version:
        writeVersion(out);
        return 0;
    case Request::bad:
        complain(options.message, usageExitCode);
        writeUsage(errors);
        return usageExitCode;
    case Request::makeImage: {
        // What was written, or why nothing was.
        const int code = makeImage(options, why);
        return complain(why, code);
    }
    case Request::run:
        break;
    }
    // Asked before any recording or output file is created, so a refused terminal leaves no files
    // behind. The text is printed as it stands, without the prefix complain adds.
    if (const std::string refusal = liveTerminalRefusal(options); !refusal.empty()) {
        std::fputs(refusal.c_str(), stderr);
        return unusableTerminalExitCode;
    }
    RunExtras extras;
    static qz::record::Recording replayed;
    // Zero means go on; any other value is the exit code, with its reason in why.
    if (const int refused = prepareRecordings(options, replayed, extras, why)) return complain(why, refused);
    OutputFiles files;
    if (!files.open(options, why)) {
        // Nothing ran: the recording just made would be an empty file.
        if (extras.recordFile >= 0) discardRecording(options, extras);
        return complain(why, cannotCreateExitCode);
    }
    const int code = runSimulation(options, files, why, extras);
    // Only this code comes with a reason in why. Other codes are passed on without a word from
    // here.
    return code == outputFailedExitCode ? complain(why, code) : code;
}
