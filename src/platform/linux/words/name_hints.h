// After the program's own "NAME.QZF File Open Error !", one more line on
// standard error when the file the operator meant can be told: the name was
// typed with its extension, a file differing only in case is there, or the
// file is there and was refused or could not be read (what it is, or why).
// The DOS program has no such lines: on DOS the extension rule is well
// known and names have no case.
#pragma once

#include <string>
#include <vector>

namespace qz::linux_host {

// For an argument that ends in .QZF (in any case): the line saying that
// the name is given without it; "" otherwise.
std::string extensionHint(const std::string& argument);

// The entry of `names` that equals `wanted` but for the case of ASCII
// letters; `wanted` itself when it is there; "" when neither is. Of
// several, the first in byte order, so that the line does not change from
// run to run.
std::string caseTwin(const std::string& wanted, std::vector<std::string> names);

// The path as it exists on disk when each of its parts, taken in turn,
// has an entry equal to it but for case; "" when some part has none.
std::string findOnDiskIgnoringCase(const std::string& path);

// The line saying that the name was upper-cased to `opened` and that
// `found`, which differs only in case, is there.
std::string caseHint(const std::string& opened, const std::string& found);

// All the lines that apply to the argument the program could not open,
// each ending in a line feed; written by tellFileOpenHints on standard
// error in rows that fit the console. `failure` is the files service's own
// account of the refusal or the failed read (HostFiles::failure()); the
// file is not looked at again beyond its directory's names.
std::string fileOpenHints(const char* argument, const std::string& failure);
void tellFileOpenHints(const char* argument, const std::string& failure);

}  // namespace qz::linux_host
