/*
 * Splits the text at line feeds and hands the pieces to raw_ straight from the caller's bytes,
 * with no buffer between.
 */
#include "platform/dos/text_mode_output.h"

namespace qz::dos {

void TextModeOutput::write(const char* bytes, std::size_t count) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != '\n') continue;
        if (i > start) raw_.write(bytes + start, i - start);
        raw_.write("\r\n", 2);
        start = i + 1;
    }
    if (count > start) raw_.write(bytes + start, count - start);
}

}  // namespace qz::dos
