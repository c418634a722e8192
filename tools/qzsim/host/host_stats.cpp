/*
 * Gathers benchmark figures during one run and prints them at its end. Trace events supply the
 * data words, which are counted and stamped with real time; pauses supply running totals of
 * terminal bytes. The report works on differences of those totals and of the two stamps, and
 * renders the final screen onto a fresh view to price a full redraw.
 */
#include "tools/qzsim/host/host_stats.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/linux/terminal/terminal_render.h"

namespace qz::qzsim {

namespace {

constexpr std::uint32_t completionPauseMs = 100;

bool isDataWrite(const sim::TraceEvent& event) {
    return event.op == sim::TraceOp::out16 && (event.port == 0x1F0 || event.port == 0x170);
}

std::string line(const char* key, double value, const char* format = "%.0f") {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return std::string(key) + " " + text + "\n";
}

}  // namespace

void RunStats::event(const sim::TraceEvent& event) {
    if (!isDataWrite(event)) return;
    const Moment now = std::chrono::steady_clock::now();
    if (dataWords_ == 0) firstWord_ = now;
    lastWord_ = now;
    ++dataWords_;
}

void RunStats::paused(std::uint32_t milliseconds, std::uint64_t terminalBytes) {
    if (milliseconds == completionPauseMs) pollMarks_.push_back(terminalBytes);
}

std::string RunStats::report(std::uint64_t terminalBytes, TextScreen& screen) const {
    std::vector<std::uint64_t> polls;
    // Each poll lies between two marks, so marks of 500, 620 and 700 bytes give two polls, 120 and
    // 80: min 80, mean 100.0, max 120.
    for (std::size_t i = 1; i < pollMarks_.size(); ++i) polls.push_back(pollMarks_[i] - pollMarks_[i - 1]);
    std::uint64_t total = 0;
    for (std::uint64_t bytes : polls) total += bytes;
    const double seconds = std::chrono::duration<double>(lastWord_ - firstWord_).count();
    std::string text;
    text += line("terminal_bytes", static_cast<double>(terminalBytes));
    text += line("full_redraw_bytes", static_cast<double>(fullRedrawBytes(screen)));
    text += line("completion_polls", static_cast<double>(polls.size()));
    if (!polls.empty()) {
        text += line("poll_bytes_min", static_cast<double>(*std::min_element(polls.begin(), polls.end())));
        text += line("poll_bytes_mean", static_cast<double>(total) / static_cast<double>(polls.size()), "%.1f");
        text += line("poll_bytes_max", static_cast<double>(*std::max_element(polls.begin(), polls.end())));
    }
    text += line("data_words", dataWords_);
    // N words have N - 1 gaps between them: 256 words over 510 us come to 2.0000 us per word, and
    // a single word has no gap to divide by.
    if (dataWords_ > 1) {
        text += line("data_us", seconds * 1e6, "%.1f");
        text += line("data_us_per_word", seconds * 1e6 / (dataWords_ - 1), "%.4f");
    }
    return text;
}

std::uint64_t fullRedrawBytes(TextScreen& screen) {
    auto image = std::make_unique<linux_host::ScreenImage>();
    for (int y = 1; y <= linux_host::screenRows; ++y) {
        for (int x = 1; x <= linux_host::screenColumns; ++x) image->cells[y - 1][x - 1] = screen.readCell(x, y);
    }
    image->cursorX = screen.cursorX();
    image->cursorY = screen.cursorY();
    image->cursorVisible = false;
    auto view = std::make_unique<linux_host::TerminalView>();
    // The bytes that enter the screen are already in out when the drawing starts, so they are part
    // of the figure.
    std::string out = linux_host::enterScreenBytes(*view);
    linux_host::renderChanges(*view, *image, {linux_host::screenColumns, linux_host::screenRows}, out);
    return out.size();
}

}  // namespace qz::qzsim
