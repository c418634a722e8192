/*
 * Works out what to tell the operator when a file could not be opened. fileOpenHints() first
 * derives the name that was opened, then puts the extension line, if it applies, ahead of either
 * the given failure or the result of a search by case. That search walks the path part by part,
 * listing each directory and letting caseTwin() pick the entry.
 */
#include "platform/linux/words/name_hints.h"

#include <dirent.h>

#include <algorithm>

#include "platform/linux/terminal/console_rows.h"
#include "run/flash/command_line.h"

namespace qz::linux_host {

namespace {

constexpr std::size_t extensionLength = 4;  // ".QZF"

char upperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperCase(a[i]) != upperCase(b[i])) return false;
    return true;
}

std::string openedName(const std::string& argument) {
    char name[fileName::bufferSize] = {};
    buildFileName(argument.c_str(), name);
    return name;
}

// A directory that cannot be opened gives an empty list, so the search finds no entry there.
std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = readdir(listing)) names.emplace_back(entry->d_name);
    closedir(listing);
    return names;
}

}  // namespace

std::string extensionHint(const std::string& argument) {
    // The bare extension has no stem to suggest, so at least five characters are needed: "A.QZF"
    // leaves the stem "A".
    if (argument.size() <= extensionLength) return "";
    const std::size_t stemLength = argument.size() - extensionLength;
    if (!sameIgnoringCase(argument.substr(stemLength), ".QZF")) return "";
    const std::string stem = argument.substr(0, stemLength);
    return "qzload: the name is given without .QZF: 'qzload " + stem + "' reads " + openedName(stem) + "\n";
}

std::string caseTwin(const std::string& wanted, std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    // An exact match wins over sort order. Without one, "FW.QZF" sought among "fw.qzf" and
    // "Fw.QZF" gives "Fw.QZF", as capitals sort first.
    if (std::find(names.begin(), names.end(), wanted) != names.end()) return wanted;
    for (const std::string& name : names)
        if (sameIgnoringCase(name, wanted)) return name;
    return "";
}

// With "fw" in the root and "a.qzf" in it, "/FW/A.QZF" makes found grow from "/" to "/fw" to
// "/fw/a.qzf".
std::string findOnDiskIgnoringCase(const std::string& path) {
    std::string found = path.rfind('/', 0) == 0 ? "/" : "";
    std::size_t from = found.size();
    while (from <= path.size()) {
        std::size_t end = path.find('/', from);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(from, end - from);
        // Doubled and trailing slashes give empty parts, which are skipped.
        if (!part.empty()) {
            // Dot parts are taken as they stand, and a relative path starts its search in the
            // current directory.
            const std::string twin = part == "." || part == ".." ? part : caseTwin(part, namesIn(found.empty() ? "." : found));
            if (twin.empty()) return "";
            if (!found.empty() && found.back() != '/') found += '/';
            found += twin;
        }
        from = end + 1;
    }
    return found;
}

std::string caseHint(const std::string& opened, const std::string& found) {
    return "qzload: the name is upper-cased: " + opened + "; " + found + " differs only in case\n";
}

std::string fileOpenHints(const char* argument, const std::string& failure) {
    // Checked first because a std::string must not be built from a null pointer.
    if (argument == nullptr) return "";
    const std::string given = argument;
    const std::string opened = openedName(given);
    std::string lines = extensionHint(given);
    // A known failure takes the place of the search by case, so no directory is listed.
    if (!failure.empty()) return lines + "qzload: " + opened + " " + failure + "\n";
    const std::string found = findOnDiskIgnoringCase(opened);
    if (!found.empty() && found != opened) return lines + caseHint(opened, found);
    return lines;
}

void tellFileOpenHints(const char* argument, const std::string& failure) {
    tellInConsoleRows(fileOpenHints(argument, failure));
}

}  // namespace qz::linux_host
