/*
 * Splits the raw tail in one pass, copying each word into the list's text buffer and pointing at
 * it from the word array, which ends in a null.
 */
#include "platform/dos/start/command_tail.h"

namespace qz::dos {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool endsTail(char c) { return c == '\r' || c == '\0'; }

}  // namespace

void splitCommandTail(const char* tail, std::size_t length, const char* programName, ArgumentList& list) {
    if (length > ArgumentList::longestTail) length = ArgumentList::longestTail;
    list.words[0] = programName;
    list.count = 1;
    std::size_t out = 0;
    std::size_t i = 0;
    while (i < length && !endsTail(tail[i]) && list.count <= ArgumentList::mostWords) {
        if (isBlank(tail[i])) {
            ++i;
            continue;
        }
        const std::size_t start = out;
        bool quoted = false;
        for (; i < length && !endsTail(tail[i]); ++i) {
            // A quote may open or close in mid-word, so a"b c"d becomes the one word ab cd.
            if (tail[i] == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && isBlank(tail[i])) break;
            list.text[out++] = tail[i];
        }
        list.text[out++] = '\0';
        // A count of 1 is the zero byte alone, so its space is taken back for the next word.
        if (out - start > 1) list.words[list.count++] = &list.text[start];
        else out = start;
    }
    list.words[list.count] = nullptr;
}

}  // namespace qz::dos
