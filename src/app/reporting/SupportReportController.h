#pragma once

// What the reporting controller asks of the problem-report window, which it
// makes on first use through a factory the root sets (tests set their own);
// until one is set, the command that needs it does nothing.

class SupportReportController {
public:
    virtual ~SupportReportController() = default;
    // Shows the window, brought forward, with its report: the one it holds,
    // or a new one when it holds none or holds one already sent.
    virtual void presentReport() = 0;
    // Keeps the report it shows as an undelivered draft.
    virtual void saveDraft() = 0;
    // Whether the window shows a sheet (an alert or a file panel) now.
    virtual bool showsSheet() const = 0;
};
