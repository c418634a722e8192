#include "tools/qzimage/image_check.h"

#include <cstring>

#include "transfer/firmware_image.h"

namespace qz::media {

namespace {

// Letters, digits, '_' and '-': the name is typed at a DOS prompt, written
// into a batch file and a shell script, and must mean the same in each.
bool plainCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

char upperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The loop stops where the shorter string ends, so the last comparison holds only if both end
// together: ".QZ" against ".QZF" leaves '\0' against 'F'.
bool sameIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (upperCase(*a) != upperCase(*b)) return false;
    return *a == *b;
}

// Looks for the dot after the last slash, so dots in directory names do not count. In "a.b.qzf"
// the last dot starts the extension, and the other is refused as a bad character. `argument` is
// complete only on `fit`; a bad character leaves the part before it.
ImageVerdict checkName(const char* path, ImageCheck& check) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || !sameIgnoringCase(dot, ".QZF")) return ImageVerdict::notQzf;
    const auto baseLength = static_cast<int>(dot - name);
    if (baseLength == 0) return ImageVerdict::emptyName;
    // Also keeps the copy below, with its closing '\0', inside `argument`.
    if (baseLength > fileName::longestArgument) return ImageVerdict::longName;
    for (int i = 0; i < baseLength; ++i) {
        if (!plainCharacter(name[i])) return ImageVerdict::badCharacter;
        check.argument[i] = upperCase(name[i]);
    }
    check.argument[baseLength] = '\0';
    return ImageVerdict::fit;
}

// The flasher's own stream: the same bytes, in the same order, into the same sum.
bool streamChecksumCode(Files& files, std::uint16_t& code) {
    FirmwareImage image{files};
    ImageStream stream = beginImageStream(image);
    for (int i = 0; i < image::payloadWords; ++i) nextPayloadWord(stream);
    finishImageStream(stream);
    code = image.checksumCode;
    // A failed read does not end the loop above, and `code` is set either way, so it counts only
    // when this returns true.
    return !stream.readFailed;
}

}  // namespace

ImageCheck checkImageFile(const char* path, Files& files) {
    ImageCheck check;
    check.verdict = checkName(path, check);
    if (check.verdict != ImageVerdict::fit) return check;
    if (!files.open(path)) {
        check.verdict = ImageVerdict::cannotOpen;
        return check;
    }
    if (!files.length(check.length) || check.length != image::fileLength) {
        files.close();
        check.verdict = ImageVerdict::wrongLength;
        return check;
    }
    if (!files.readWhole(check.length)) {
        files.close();
        check.verdict = ImageVerdict::readFailed;
        return check;
    }
    if (!streamChecksumCode(files, check.checksumCode)) check.verdict = ImageVerdict::readFailed;
    return check;
}

const char* verdictText(ImageVerdict verdict) {
    switch (verdict) {
        case ImageVerdict::fit: return "a firmware image the flasher takes";
        case ImageVerdict::notQzf: return "the file name must end in .QZF";
        case ImageVerdict::emptyName: return "the file name has nothing before .QZF";
        case ImageVerdict::longName:
            return "the name before .QZF has more than 8 characters, the most the flasher takes";
        case ImageVerdict::badCharacter:
            return "the name before .QZF may hold only letters, digits, _ and -";
        case ImageVerdict::cannotOpen: return "the file cannot be opened";
        case ImageVerdict::wrongLength: return "the file is not exactly 61440 bytes long";
        case ImageVerdict::readFailed: return "the file cannot be read to its end";
    }
    return "unknown verdict";
}

}  // namespace qz::media
