// The argument list of a DOS program, made from the command tail that DOS
// leaves in the program segment prefix: the bytes typed after the
// program's name, ended by a carriage return.
#pragma once

#include <cstddef>

namespace qz::dos {

struct ArgumentList {
    // DOS keeps at most 127 bytes of tail; every word ends in a zero byte,
    // which takes the place of a blank or a quote, so one more is enough.
    static constexpr std::size_t longestTail = 127;
    static constexpr int mostWords = 64;

    char text[longestTail + 1];
    const char* words[mostWords + 2];  // the program's name, the words, a null
    int count;                         // the program's name included
};

// Runs of blanks and tabs separate words; a stretch in double quotes
// belongs to one word with its blanks, the quotes themselves dropped; an
// unclosed quote runs to the end. A word with no characters (a lone "")
// is no word. The tail ends at its length, a carriage return or a zero
// byte, whichever comes first.
void splitCommandTail(const char* tail, std::size_t length, const char* programName, ArgumentList& list);

}  // namespace qz::dos
