// qzsim's command line parsed as the program parses it, for the option
// tests: the words are given without the program's own name.
#pragma once

#include <initializer_list>
#include <vector>

#include "tools/qzsim/options.h"

namespace qz::qzsim {

struct Parsed {
    Options options;
    Request request;
};

inline Parsed parse(std::initializer_list<const char*> words) {
    std::vector<const char*> argv{"qzsim"};
    argv.insert(argv.end(), words.begin(), words.end());
    Parsed parsed;
    parsed.request = parseOptions(static_cast<int>(argv.size()), argv.data(), parsed.options);
    return parsed;
}

}  // namespace qz::qzsim
