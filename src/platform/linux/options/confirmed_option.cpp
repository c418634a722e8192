/*
 * Takes --confirmed out of the command line once, at construction, and keeps either its value or
 * the reason it cannot be used, which ready() then tells.
 */
#include "platform/linux/options/confirmed_option.h"

#include <string>
#include <utility>

#include "platform/linux/terminal/console_rows.h"
#include "platform/linux/options/value_option.h"

namespace qz::linux_host {

ConfirmedOption::ConfirmedOption(int argc, const char* const* argv) {
    TakenOption taken = takeValueOption(argc, argv, "--confirmed");
    // Moved before the early return, so that argc() and argv() hold without the option too.
    words_ = std::move(taken.words);
    if (taken.given == 0) return;
    if (taken.value == nullptr) bad_ = "--confirmed needs the drive that qzinfo wrote";
    else if (taken.given > 1) bad_ = "--confirmed is given twice";
    else drive_ = taken.value;
}

bool ConfirmedOption::ready() const {
    if (bad_ == nullptr) return true;
    tellInConsoleRows(std::string("qzload: ") + bad_ + "\n" +
                      "Usage: qzload [--record FILE] [--confirmed DRIVE] NAME; see qzload --help.\n");
    return false;
}

}  // namespace qz::linux_host
