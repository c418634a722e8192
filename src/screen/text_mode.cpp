/*
 * Passes the runs between line feeds on unchanged and puts CR LF in place of each line feed,
 * without copying the text.
 */
#include "screen/text_mode.h"

namespace qz {

void writeTextMode(StandardOutput& output, const char* bytes, std::size_t count) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != '\n') continue;
        // Two line feeds in a row have an empty run between them, which is not written.
        if (i > start) output.write(bytes + start, i - start);
        output.write("\r\n", 2);
        start = i + 1;
    }
    if (count > start) output.write(bytes + start, count - start);
}

}  // namespace qz
