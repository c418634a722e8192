/*
 * Splits a command line into one option's first value and the remaining words, in a single pass
 * that leaves argv itself unchanged.
 */
#include "platform/linux/options/value_option.h"

#include <cstring>

namespace qz::linux_host {

TakenOption takeValueOption(int argc, const char* const* argv, const char* name) {
    TakenOption taken;
    const std::size_t nameLength = std::strlen(name);
    for (int i = 0; i < argc; ++i) {
        const char* word = argv[i];
        const bool inlineValue = std::strncmp(word, name, nameLength) == 0 && word[nameLength] == '=';
        if (i == 0 || (std::strcmp(word, name) != 0 && !inlineValue)) {
            taken.words.push_back(word);
            continue;
        }
        // The following word is consumed whatever it looks like: `--confirmed --record` gives the
        // value "--record", which then is missing from words.
        const char* value = inlineValue ? word + nameLength + 1 : (i + 1 < argc ? argv[++i] : nullptr);
        if (++taken.given == 1) taken.value = value;
    }
    taken.words.push_back(nullptr);
    return taken;
}

}  // namespace qz::linux_host
