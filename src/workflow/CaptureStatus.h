#pragma once

// What anyone may ask of the captures as they run: the capture road, the
// editor, the shell, the update controller and reporting. The capture
// controller answers. Main thread only.
class CaptureStatus {
public:
    // While a benchmark runs, captures and most commands are refused.
    virtual bool benchmarkRunning() const = 0;
    // An area selection is open; while it is, requests are refused.
    virtual bool selecting() const = 0;

protected:
    ~CaptureStatus() = default;
};
