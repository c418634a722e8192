#pragma once

namespace qz::exitCode {

constexpr int success = 0;
constexpr int tooManyArguments = 1;
constexpr int wrongLength = 1;
constexpr int noDrive = 1;         // Error1
constexpr int notIdentified = 1;   // Error2
constexpr int noArgument = 2;
constexpr int tooLong = 3;
constexpr int cannotOpen = 4;
constexpr int notVerified = 6;     // Error4
constexpr int downloadFailed = 8;  // Error3, Esc included
constexpr int notConfirmed = 11;   // not the drive the operator confirmed: nothing sent

}  // namespace qz::exitCode
