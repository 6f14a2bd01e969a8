/*
 * Converts between QDateTime and one fixed 20-character UTC form. Writing turns the time to UTC
 * and pads each field with zeros; reading checks the separators first, then the digits, then the
 * calendar, and yields nothing at the first check that fails.
 */
#include "reporting/Iso8601.h"

#include <QDate>
#include <QTime>

namespace {

// The number of the digits at text[from, from + count), or -1 when any of them
// is not an ASCII digit.
int digits(QStringView text, qsizetype from, qsizetype count) {
    // The callers ask for four digits at most, so the value cannot pass 9999.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

namespace Iso8601 {

QString format(const QDateTime& time) {
    // The fraction of a second is cut off, not rounded: 09:30:00.999 becomes 09:30:00Z.
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
        .arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(clock.hour(), 2, 10, QChar(u'0'))
        .arg(clock.minute(), 2, 10, QChar(u'0'))
        .arg(clock.second(), 2, 10, QChar(u'0'));
}

std::optional<QDateTime> parse(QStringView text) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':' || text[19] != u'Z')
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
    // The digits alone would allow 2023-02-29 or 24:00:00; QDate and QTime refuse them, and second
    // 60 as well.
    const QDate date(year, month, day);
    const QTime clock(hour, minute, second);
    if (!date.isValid() || !clock.isValid()) return std::nullopt;
    return QDateTime(date, clock, Qt::UTC);
}

} // namespace Iso8601
