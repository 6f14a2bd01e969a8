#pragma once

namespace SelfTests {

// Where the notch receipt goes, the feedback symbols and the notch feedback
// setting. Adds 13 checks; throws the first failure.
void checkNotchReceipt();

// The counting of rapid successive copies, on a clock set by hand, and the
// burst symbols and overflow label. Adds 20 checks; throws the first failure.
void checkCopyBursts();

} // namespace SelfTests
