#pragma once
// Where Wine differs from Windows, tests check which one they run on and
// skip only the assertion Wine cannot meet.

namespace testing_support {

bool running_under_wine();

}  // namespace testing_support
