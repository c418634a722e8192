// An option with a value, `NAME VALUE` or `NAME=VALUE`, taken out of the
// words wherever it stands, so that the program sees only the rest.
#pragma once

#include <vector>

namespace qz::linux_host {

struct TakenOption {
    int given = 0;                   // how many times the option stands
    const char* value = nullptr;     // the first one's value; null when it has none
    std::vector<const char*> words;  // the words without it, ended by a null
};

TakenOption takeValueOption(int argc, const char* const* argv, const char* name);

}  // namespace qz::linux_host
