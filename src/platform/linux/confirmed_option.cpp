/*
 * Takes --confirmed and its value out of the command line and keeps the other words, in order,
 * with a null after the last. The constructor only notes a wrong use; ready() prints it with the
 * usage and returns false.
 */
#include "platform/linux/confirmed_option.h"

#include <cstring>
#include <string>

#include "platform/linux/console_rows.h"

namespace qz::linux_host {

namespace {

constexpr const char* optionName = "--confirmed";

}  // namespace

ConfirmedOption::ConfirmedOption(int argc, const char* const* argv) {
    const std::size_t nameLength = std::strlen(optionName);
    for (int i = 0; i < argc; ++i) {
        const char* word = argv[i];
        const bool inlineValue = std::strncmp(word, optionName, nameLength) == 0 && word[nameLength] == '=';
        if (i == 0 || (std::strcmp(word, optionName) != 0 && !inlineValue)) {
            words_.push_back(word);
            continue;
        }
        // The separate form takes the next word whatever it is, even one that starts with dashes,
        // and steps over it.
        const char* value = inlineValue ? word + nameLength + 1 : (i + 1 < argc ? argv[++i] : nullptr);
        // The first complaint stands, while later uses are still taken out of the words.
        if (bad_ != nullptr) continue;
        if (drive_ != nullptr) bad_ = "--confirmed is given twice";
        else if (value == nullptr) bad_ = "--confirmed needs the drive that qzinfo wrote";
        else drive_ = value;
    }
    words_.push_back(nullptr);
}

bool ConfirmedOption::ready() const {
    if (bad_ == nullptr) return true;
    tellInConsoleRows(std::string("qzload: ") + bad_ + "\n" +
                      "Usage: qzload [--record FILE] [--confirmed DRIVE] NAME; see qzload --help.\n");
    return false;
}

}  // namespace qz::linux_host
