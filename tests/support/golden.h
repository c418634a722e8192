// Golden screens: compares a screen, cell by cell, with the fixture
// tests/fixtures/<name>.screen (format in sim/console/screen_dump.h).
//
// QZ_UPDATE_GOLDEN=1 in the environment rewrites the fixture from the
// screen instead, and still fails the test, so that a rewritten fixture is
// always looked at by eye before it is trusted.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace qz::test {

::testing::AssertionResult matchesGolden(TextScreen& screen, const std::string& name);

}  // namespace qz::test
