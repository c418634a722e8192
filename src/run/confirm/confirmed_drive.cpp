/*
 * Turns a drive's position and identity into one word of text, and checks and compares such words.
 * describeDrive sends every character through Writer, which enforces the length limit and
 * remembers an overflow, so only the end result needs testing. isDriveDescription walks the same
 * grammar with one pointer that readPosition and readField move forward. The same drive data gives
 * the same spelling each time, so sameDescription can compare plain characters without decoding.
 */
#include "run/confirm/confirmed_drive.h"

#include <cstddef>
#include <cstdint>

#include "drive/task_file.h"
#include "run/text/plain_text.h"

namespace qz {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";
constexpr char blank = '_';
constexpr char escape = '#';
constexpr char separator = ':';
constexpr char bootLoaderMark = '*';

bool standsForItself(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Lower-case digits and the zero byte both give -1, so readers can use this to stop at the end of
// the text.
int hexValue(char c) {
    for (int i = 0; i < 16; ++i)
        if (hexDigits[i] == c) return i;
    return -1;
}

// Appends to a text of at most confirmedDrive::longest characters; once
// one character did not fit, nothing more is taken.
class Writer {
public:
    explicit Writer(DriveDescription& text) : text_(text) { text_[0] = '\0'; }
    void put(char c) {
        // With 100 characters taken, the last sits at index 99 and the zero byte at 100, the
        // array's final place.
        if (length_ >= confirmedDrive::longest) {
            full_ = true;
            return;
        }
        text_[length_++] = c;
        text_[length_] = '\0';
    }
    void putHex(std::uint8_t byte) {
        put(hexDigits[byte >> 4]);
        put(hexDigits[byte & 0x0F]);
    }
    void putField(const char* bytes, std::size_t length) {
        for (std::size_t i = 0; i < trimBlanks(bytes, length); ++i) {
            const char c = bytes[i];
            if (standsForItself(c)) {
                put(c);
            } else if (c == ' ') {
                put(blank);
            } else {
                // The marks of the format are escaped too, so data cannot pass for structure: a
                // real '_' becomes "#5F" and ':' becomes "#3A". The cast to an unsigned byte keeps
                // values above 127 right, 0xE9 giving "#E9".
                put(escape);
                putHex(static_cast<std::uint8_t>(c));
            }
        }
    }
    [[nodiscard]] bool fits() const { return !full_; }

private:
    DriveDescription& text_;
    int length_ = 0;
    bool full_ = false;
};

// The field that starts at `text`: its raw length, and where it ends
// (the separator or the zero byte). False on a character it cannot hold.
bool readField(const char*& text, std::size_t longest) {
    std::size_t bytes = 0;
    for (; *text != '\0' && *text != separator; ++bytes) {
        if (*text == escape) {
            // The order matters: if the text ends after '#', the first test fails on the zero byte
            // and text[2] is not read.
            if (hexValue(text[1]) < 0 || hexValue(text[2]) < 0) return false;
            text += 3;
        } else if (standsForItself(*text) || *text == blank) {
            ++text;
        } else {
            return false;
        }
    }
    // The count is of decoded bytes, so "#5F" counts as one although it takes three characters.
    return bytes <= longest;
}

// Moves `text` past the separator on success. It returns at the first character that does not fit,
// the zero byte included, so it does not read beyond the end.
bool readPosition(const char*& text) {
    for (int i = 0; i < 4; ++i)
        if (hexValue(*text++) < 0) return false;
    const char position = *text++;
    return (position == 'M' || position == 'S') && *text++ == separator;
}

}  // namespace

bool describeDrive(const DriveState& drive, const DriveIdentity* identity, DriveDescription& text) {
    Writer out(text);
    // High byte first: port 0x0170 with the slave selected gives "0170S:", and the boot loader's
    // whole word is "0170S:*".
    out.putHex(static_cast<std::uint8_t>(drive.basePort >> 8));
    out.putHex(static_cast<std::uint8_t>(drive.basePort));
    out.put(drive.driveSelect == select::slave ? 'S' : 'M');
    out.put(separator);
    if (identity == nullptr) {
        out.put(bootLoaderMark);
    } else {
        out.putField(identity->model, DriveIdentity::modelLength);
        out.put(separator);
        out.putField(identity->serial, DriveIdentity::serialLength);
    }
    if (out.fits()) return true;
    // A cut word is emptied rather than left, since it could look like another drive's. Position
    // and separators take 7 characters, leaving 93 for both fields.
    text[0] = '\0';
    return false;
}

bool isDriveDescription(const char* text) {
    const char* start = text;
    if (!readPosition(text)) return false;
    if (text[0] == bootLoaderMark && text[1] == '\0') return true;
    if (!readField(text, DriveIdentity::modelLength) || *text++ != separator) return false;
    if (!readField(text, DriveIdentity::serialLength) || *text != '\0') return false;
    // Fields of legal raw length can still be too long once escaped, at three characters a byte,
    // so the whole word is measured as well.
    return text - start <= confirmedDrive::longest;
}

bool sameDescription(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    // Equal here only if both texts ended together; when one is the start of the other, a zero
    // byte meets a character.
    return *a == *b;
}

}  // namespace qz
