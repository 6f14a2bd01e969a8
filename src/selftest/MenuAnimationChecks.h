#pragma once

#include <QCoro/QCoroTask>

class Scheduler;

namespace SelfTests {

// The tray acknowledgement's life cycle in real time, on a view of its own in
// a small borderless window: the numbered symbol stays while it draws off,
// the brand returns through a real fade, a new copy cancels a stale return,
// a reduced-motion return is immediate and a reset cancels pending steps.
// Adds 7 checks; throws the first failure. Waits and the view's steps run
// on scheduler.
QCoro::Task<> checkMenuAnimations(Scheduler& scheduler);

} // namespace SelfTests
