/*
 * Takes the flasher's single argument from the command line to an opened image that has been read
 * whole. The checks run from cheap to costly: the argument count, its length, opening the file,
 * the file's length, then the full read. The first that fails writes its message and gives its
 * exit code. `name` is filled only once the argument has passed its checks.
 */
#include "run/flash/command_line.h"

#include "run/flash/exit_codes.h"
#include "transfer/firmware_image.h"

namespace qz {

namespace {

constexpr const char* usageLine = "USAGE : QZLOAD [QZF file name with no extension]\n\r";
constexpr const char* extension = ".QZF";

int failWithUsage(Console& console, const char* message, int code) {
    writeStandardOutput(console, message);
    writeStandardOutput(console, usageLine);
    return code;
}

int failToOpen(Console& console, const char* name) {
    writeStandardOutput(console, "\n");
    writeStandardOutput(console, name);
    writeStandardOutput(console, " File Open Error !\n\r");
    return exitCode::cannotOpen;
}

int length(const char* text) {
    int n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

// Only a-z change; digits, path characters and bytes 128-255 stay.
char upperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A length that cannot be told counts as a wrong one, so both end with the same message and code.
bool hasRequiredLength(Files& files) {
    std::uint32_t bytes = 0;
    return files.length(bytes) && bytes == image::fileLength;
}

}  // namespace

// Stops after 8 characters, so with the 4 of the extension and the zero byte it fills at most the
// 13 of `name`. "abc1" becomes "ABC1.QZF".
void buildFileName(const char* argument, char (&name)[fileName::bufferSize]) {
    int n = 0;
    for (; n < fileName::longestArgument && argument[n] != '\0'; ++n) name[n] = upperCase(argument[n]);
    for (int i = 0; extension[i] != '\0'; ++i) name[n++] = extension[i];
    name[n] = '\0';
}

int checkCommandLine(int argc, const char* const* argv, Console& console, Files& files,
                     char (&name)[fileName::bufferSize]) {
    // With an argc of 0 this is -1, which the test for a missing argument also catches.
    const int arguments = argc - 1;
    if (arguments > 1)
        return failWithUsage(console, "\nERROR : too many parameters\n\r", exitCode::tooManyArguments);
    if (arguments < 1)
        return failWithUsage(console, "\nERROR : QZF file not specified\n\r", exitCode::noArgument);
    // Must come before buildFileName, which would silently cut a longer argument and could name
    // another file. Only the length is tested: "abc.qzf" has 7 characters, passes, and becomes
    // "ABC.QZF.QZF".
    if (length(argv[1]) > fileName::longestArgument)
        return failWithUsage(console, "\nERROR : too long file name specified\n\r", exitCode::tooLong);

    buildFileName(argv[1], name);
    if (!files.open(name)) return failToOpen(console, name);
    if (!hasRequiredLength(files)) {
        writeStandardOutput(console, "\n Error, File Size should be 61440 byte.\n\r");
        return exitCode::wrongLength;
    }
    // A file that cannot be read whole cannot be opened as an image.
    if (!files.readWhole(image::fileLength)) return failToOpen(console, name);
    return 0;
}

}  // namespace qz
