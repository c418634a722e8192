#include "tools/qzsim/host/host_outputs.h"

#include <cerrno>
#include <cstring>

#include "platform/linux/terminal/screen_message_line.h"
#include "sim/console/screen_dump.h"

namespace qz::qzsim {

namespace {

std::string lines(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + '\n';
    return text;
}

}  // namespace

std::string messageLine(TextScreen& screen) { return screenMessageLine(screen); }

std::string endingLine(TextScreen& screen, int exitCode) {
    if (exitCode != 0) return messageLine(screen);
    const std::vector<std::string> rows = sim::characterLines(screen);
    std::size_t box = 0;
    while (box < rows.size() && rows[box].find(" Message ") == std::string::npos) ++box;
    if (box == rows.size()) return messageLine(screen);
    for (std::size_t y = box; y-- > 0;)
        if (!trimmedScreenRow(rows[y]).empty()) return trimmedScreenRow(rows[y]);
    return messageLine(screen);
}

OutputFiles::~OutputFiles() {
    for (Target* target : {&redirect_, &trace_, &screen_, &attributes_, &video_, &stats_}) {
        if (target->file != nullptr) std::fclose(target->file);
    }
}

bool OutputFiles::open(const Options& options, std::string& why) {
    return openOne(options.redirect, redirect_, why) && openOne(options.traceFile, trace_, why) &&
           openOne(options.screenFile, screen_, why) && openOne(options.attributesFile, attributes_, why) &&
           openOne(options.videoFile, video_, why) && openOne(options.statsFile, stats_, why);
}

bool OutputFiles::openOne(const char* path, Target& target, std::string& why) {
    if (path == nullptr) return true;
    target.path = path;
    target.file = std::fopen(path, "wb");
    if (target.file != nullptr) return true;
    why = std::string("cannot write ") + path + ": " + std::strerror(errno);
    return false;
}

bool OutputFiles::writeScreen(TextScreen& screen, std::string& why) {
    return finish(screen_, screenText(screen), why) && finish(attributes_, attributeText(screen), why) &&
           finish(video_, videoBytes(screen), why);
}

bool OutputFiles::flushTrace(std::string& why) {
    if (trace_.file == nullptr || std::fflush(trace_.file) == 0) return true;
    why = std::string("cannot write ") + trace_.path + ": " + std::strerror(errno);
    return false;
}

bool OutputFiles::finish(Target& target, const std::string& text, std::string& why) {
    if (target.file == nullptr) return true;
    const bool written = std::fwrite(text.data(), 1, text.size(), target.file) == text.size();
    const bool closed = std::fclose(target.file) == 0;
    target.file = nullptr;
    if (written && closed) return true;
    why = std::string("cannot write ") + target.path + ": " + std::strerror(errno);
    return false;
}

std::string screenText(TextScreen& screen) { return lines(sim::characterLines(screen)); }

std::string attributeText(TextScreen& screen) { return lines(sim::attributeLines(screen)); }

std::string videoBytes(TextScreen& screen) {
    std::string bytes;
    for (int y = 1; y <= screen.rows(); ++y) {
        for (int x = 1; x <= screen.columns(); ++x) {
            const Cell cell = screen.readCell(x, y);
            bytes += static_cast<char>(cell.character);
            bytes += static_cast<char>(cell.attribute);
        }
    }
    return bytes;
}

// Written through at once: a run that a signal ends keeps what it wrote.
void RedirectedOutput::write(const char* bytes, std::size_t count) {
    if (file_ == nullptr) return;
    std::fwrite(bytes, 1, count, file_);
    std::fflush(file_);
}

}  // namespace qz::qzsim
