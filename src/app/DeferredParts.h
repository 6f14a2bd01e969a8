#pragma once

// What the application controller asks of the parts it makes on first use
// whose own classes come with their own work: the report outbox and the
// problem-report window. Each is
// made by a factory the application sets; until one is set, the command
// that needs it does nothing.

class ReportOutbox {
public:
    virtual ~ReportOutbox() = default;
    // One delivery pass now and then one every 300 seconds.
    virtual void start() = 0;
};

class SupportReportController {
public:
    virtual ~SupportReportController() = default;
    virtual void show() = 0;
    // Keeps the report it shows as an undelivered draft.
    virtual void saveDraft() = 0;
    // Whether the window shows a sheet (an alert or a file panel) now.
    virtual bool showsSheet() const = 0;
};
