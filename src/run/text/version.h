// The version of the programs; the build checks it against the project's.
#pragma once

namespace qz {

inline constexpr const char* programVersion = "1.0.0";

}  // namespace qz
