#include "selftest/SelfTests.h"

namespace SelfTests {

// The check groups and suites of this build, in their fixed run order.
Plan standardPlan() { return Plan{}; }

} // namespace SelfTests
