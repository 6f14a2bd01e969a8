#pragma once

#include <QCoro/QCoroTask>

namespace SelfTests {

// Reports survive on disk and reach their destination exactly once: the real
// archive, outbox, tracker client and relay client in a temporary folder,
// every network exchange answered by a simulated transport that records what
// it is sent. Adds 33 checks and prints its "Passed" line; throws the first
// failure.
QCoro::Task<> runReportingChecks();

} // namespace SelfTests
