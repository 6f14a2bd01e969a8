#pragma once

namespace SelfTests {

// The area-selection checks: real sessions, overlays and views over three
// synthetic displays of different scales and origins, driven by synthetic
// events. Adds 66 checks; throws the first failure.
void checkAreaSelection();

} // namespace SelfTests
