#pragma once

// What one capture takes: a whole display, an area dragged out on one, or
// the active window.
enum class CaptureMode { full, area, window };
