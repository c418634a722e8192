#include "platform/dos/screen/video_dump.h"

#include <cstdint>

namespace qz::dos {

bool writeVideoDump(TextScreen& screen, NewFile& file) {
    std::uint8_t row[dumpColumns * 2];
    for (int y = 1; y <= dumpRows; ++y) {
        for (int x = 1; x <= dumpColumns; ++x) {
            const Cell cell = screen.readCell(x, y);
            row[(x - 1) * 2] = cell.character;
            row[(x - 1) * 2 + 1] = cell.attribute;
        }
        if (!file.write(row, sizeof row)) return false;
    }
    return true;
}

}  // namespace qz::dos
