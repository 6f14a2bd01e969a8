#pragma once

namespace SelfTests {

// The local half of problem reporting: the diagnostic allow-lists, the
// bounded timeline, the e-mail link and its refusals, the summary and export
// texts, the draft file and the rotating timing log, in a temporary folder of
// its own. Adds 26 checks; throws the first failure.
void checkSupportReports();

} // namespace SelfTests
