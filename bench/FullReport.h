/*
 * Builds a support report in memory from fixed text, so calls with different indexes give the same
 * environment, events and notes, and index shifts just the date passed to the report.
 */
#pragma once

#include "reporting/SupportReport.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>

// A report as the report window makes them: a full timeline of timing-log
// lines, a dozen environment entries and a paragraph of notes.
inline SupportReport fullReport(int index) {
    QMap<QString, QString> environment;
    for (int entry = 0; entry < 12; ++entry)
        environment.insert(QStringLiteral("key%1").arg(entry), QStringLiteral("value of entry %1").arg(entry));
    // Seconds wrap at 60 and are zero-padded to two digits, which keeps the timestamp well formed,
    // while the uptime keeps rising: event 61 gives 09:30:01Z and 1061.
    QStringList events;
    for (int event = 0; event < SupportReport::eventsLimit; ++event)
        events.append(QStringLiteral("{\"backend\":\"Configured XCB SHM (1.1+)\",\"build\":\"0.1.0 (249)\","
                                     "\"capture_ms\":12.5,\"display_count\":2,\"event\":\"capture_finished\","
                                     "\"height\":2160,\"session_id\":\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\","
                                     "\"timestamp\":\"2026-05-01T09:30:%1Z\",\"uptime_seconds\":%2,\"width\":3840}")
                          .arg(event % 60, 2, 10, QChar(u'0'))
                          .arg(1000 + event));
    // A larger index dates the report further back: 999 is 16 minutes 39 seconds before the call.
    SupportReport report(environment, events, QDateTime::currentDateTimeUtc().addSecs(-index));
    report.notes = QStringLiteral("The capture came out black on the second display after waking the machine. "
                                  "Steps: sleep, wake, Ctrl+Shift+4, drag on the right display.");
    return report;
}
