#pragma once

// Monotonic time, for measuring how long things take.
namespace Clock {

// Seconds since the system started, counting only time the system was awake.
double systemUptime();

} // namespace Clock
