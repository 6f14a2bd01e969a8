#pragma once

// Monotonic time for usage analytics.
namespace Clock {

// Seconds since the system started, counting only time the system was awake.
double systemUptime();

} // namespace Clock
