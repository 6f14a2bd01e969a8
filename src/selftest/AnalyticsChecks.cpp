/*
 * Runs one Analytics instance over a scratch settings suite, a hand-set clock and a sink that
 * appends what is sent to a list, then judges that list. checkAnalytics owns all of these and
 * lends them to the consent and session checks, which must run in that order: the second starts
 * from the enabled state and the last event left by the first. Both clear the list where earlier
 * events would blur the next count. The privacy, guide, taxonomy and edit checks use none of this
 * state.
 */
#include "selftest/AnalyticsChecks.h"

#include "analytics/Analytics.h"
#include "analytics/AnalyticsPrivacy.h"
#include "analytics/DocumentSummary.h"
#include "capture/AreaSelectionSession.h"
#include "document/Arrow.h"
#include "document/CaptureDocument.h"
#include "document/CategorizedOperationError.h"
#include "platform/DefaultsStore.h"
#include "selftest/SelfTests.h"

#include <QRegularExpression>
#include <QUuid>

#include <limits>

namespace SelfTests {

namespace {

struct Recorded {
    QString name;
    QVariantMap properties;
};

// A settings suite of the group's own, removed when the group ends.
struct ScratchSuite {
    ScratchSuite()
        : name(QStringLiteral("local.vantrel.analytics.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          defaults(DefaultsStore::suite(name)) {}
    // The body runs before the members are destroyed, so the suite is removed while defaults still
    // holds its store.
    ~ScratchSuite() { DefaultsStore::removeSuite(name); }
    // The destructor of a copy would remove the suite while the original still uses it.
    ScratchSuite(const ScratchSuite&) = delete;
    ScratchSuite& operator=(const ScratchSuite&) = delete;

    // Members are initialised in the order of declaration, so name must stay above defaults, whose
    // initialiser reads it.
    const QString name;
    const std::shared_ptr<DefaultsStore> defaults;
};

qsizetype countNamed(const QList<Recorded>& events, const QString& name) {
    return std::count_if(events.begin(), events.end(), [&name](const Recorded& event) { return event.name == name; });
}

// A session start may be sent along with the event under test; dropping it lets a check count the
// operation's own events.
QList<Recorded> withoutSessions(const QList<Recorded>& events) {
    QList<Recorded> kept;
    for (const Recorded& event : events)
        if (event.name != QStringLiteral("app:session_start")) kept.append(event);
    return kept;
}

// An event without the property gives an empty string.
QString sessionOf(const Recorded& event) {
    return event.properties.value(QStringLiteral("analytics_session_id")).toString();
}

void checkGuidesOncePerCapture(const QImage& image) {
    int guidesUsed = 0;
    AreaSelectionSession session(
        {{QRectF(0, 0, 200, 100), image}}, [] {}, [](auto) {});
    session.onGuidesUsed = [&guidesUsed] { ++guidesUsed; };
    // Shift goes down, the pointer moves, Shift goes up and then down again. The guides are asked
    // for twice, yet the count must stay at 1.
    session.updateGuides(Qt::ShiftModifier, QPointF(20, 20));
    session.updateGuides(Qt::ShiftModifier, QPointF(30, 20));
    session.updateGuides(Qt::NoModifier, QPointF(30, 20));
    session.updateGuides(Qt::ShiftModifier, QPointF(30, 20));
    session.cancel();
    expect([&] { return guidesUsed == 1; },
           QStringLiteral("Guides analytics must emit once per capture, never per pointer movement"));
}

void checkEditTelemetry(const QImage& image) {
    CaptureDocument document(image, 1);
    QList<std::pair<QString, qsizetype>> edits;
    // The callback reads the document while the edit is being reported, so the stored size shows
    // whether the arrow was already in place.
    document.onEdit = [&edits, &document](const QString& label) {
        edits.append({label, document.annotations().size()});
    };
    const Arrow arrow(QPointF(10, 10), QPointF(50, 30), ArrowColour::red);
    expect([&] { return document.addArrow(arrow); }, QStringLiteral("Fixture arrow must commit"));
    expect([&] { return edits.size() == 1 && edits.first().second == 1; },
           QStringLiteral("Edit telemetry must observe committed state"));
    // The same arrow again changes nothing, so the list keeps its one entry.
    document.updateArrow(arrow);
    expect([&] { return edits.size() == 1; }, QStringLiteral("Rejected/unchanged edits must not emit"));
    // Undo takes the arrow away and redo puts it back, which is why the summary below still counts
    // one annotation.
    document.undo();
    document.redo();
    expect(
        [&] {
            QStringList labels;
            for (const auto& edit : edits)
                labels.append(edit.first);
            return labels == QStringList{QStringLiteral("Add Arrow"), QStringLiteral("Undo"), QStringLiteral("Redo")};
        },
        QStringLiteral("History actions must emit after successful restore"));
    expect([&] { return documentSummary(document).value(AnalyticsField::annotationCount).toInt() == 1; },
           QStringLiteral("Export summary must describe current annotations"));
    // edits is declared after document and is destroyed first, so the callback that refers to it
    // is detached before both go.
    document.onEdit = {};
}

} // namespace

const QSet<QString>& analyticsActionWords() {
    static const QSet<QString> words{
        QStringLiteral("click"),  QStringLiteral("submit"),   QStringLiteral("create"), QStringLiteral("view"),
        QStringLiteral("add"),    QStringLiteral("invite"),   QStringLiteral("update"), QStringLiteral("delete"),
        QStringLiteral("remove"), QStringLiteral("start"),    QStringLiteral("end"),    QStringLiteral("cancel"),
        QStringLiteral("fail"),   QStringLiteral("generate"), QStringLiteral("send"),
    };
    return words;
}

bool eventFollowsTaxonomy(AnalyticsEvent event, const QSet<QString>& actionWords) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z_]+:[a-z_]+$"));
    const QString name = event.rawValue();
    // The last word is what follows the final underscore: start for app:session_start. A name such
    // as app:start has no underscore, is compared whole and fails.
    return pattern.match(name).hasMatch() && actionWords.contains(name.split(u'_').last());
}

// Consent before anything is sent, and one start and one end per operation
// with its context, duration and correlation.
void checkConsentAndOperations(Analytics& analytics, QList<Recorded>& events, double& now) {
    analytics.start();
    analytics.track(AnalyticsEvent::captureStart);
    expect([&] { return events.isEmpty(); }, QStringLiteral("Analytics must be silent before consent"));

    analytics.setEnabled(true);
    expect([&] { return countNamed(events, QStringLiteral("app:analytics_start")) == 1; },
           QStringLiteral("First seen must occur once"));
    expect([&] { return countNamed(events, QStringLiteral("app:session_start")) == 0; },
           QStringLiteral("Consent/launch alone must not imply active use"));
    events.clear();

    const QUuid capture = QUuid::createUuid();
    analytics.startOperation(AnalyticsEvent::captureStart, capture, {{AnalyticsField::mode, QStringLiteral("area")}});
    // The same identity is started again with another mode. This call must be dropped and the
    // first context kept, so the end below has to carry area and not window.
    analytics.startOperation(AnalyticsEvent::captureStart, capture, {{AnalyticsField::mode, QStringLiteral("window")}});
    // The clock counts seconds, so these 2 must come out as a duration_ms of 2000.
    now += 2;
    analytics.finishOperation(AnalyticsEvent::captureEnd, capture, {{AnalyticsField::width, 200}});
    // The operation is already over, so this second end must add no event.
    analytics.finishOperation(AnalyticsEvent::captureEnd, capture);
    const QList<Recorded> operation = withoutSessions(events);
    expect([&] { return operation.size() == 2; },
           QStringLiteral("Operation start and terminal event must each occur once"));
    const QVariantMap& terminal = operation.last().properties;
    expect([&] { return terminal.value(QStringLiteral("capture_mode")) == QStringLiteral("area"); },
           QStringLiteral("Operation context must survive async completion"));
    expect([&] { return terminal.value(QStringLiteral("duration_ms")).toDouble() == 2000; },
           QStringLiteral("Duration must use monotonic elapsed time"));
    // Case is ignored because Qt writes the identity in lower case and the event may carry it in
    // upper case.
    expect(
        [&] {
            return terminal.value(QStringLiteral("operation_id"))
                       .toString()
                       .compare(capture.toString(QUuid::WithoutBraces), Qt::CaseInsensitive) == 0;
        },
        QStringLiteral("Terminal operation correlation missing"));
}

// Activity sessions, withdrawal of consent and suppression during benchmarks.
void checkSessionsAndWithdrawal(Analytics& analytics, QList<Recorded>& events, double& now) {
    // Relies on the consent check having left the operation's end as the last event.
    const QString session = sessionOf(events.last());
    now += 1801;
    // With false as its last argument the event does not count as activity: it keeps the old
    // session although the idle time has already passed.
    analytics.track(AnalyticsEvent::reportSend, {}, false);
    expect([&] { return sessionOf(events.last()) == session; },
           QStringLiteral("Background retries must not create activity sessions"));
    // Tracked at the same clock reading but as activity, so this one opens a new session.
    analytics.track(AnalyticsEvent::settings);
    expect([&] { return sessionOf(events.last()) != session; },
           QStringLiteral("Idle session must rotate on next activity"));

    // The operation is left pending while consent is withdrawn. Its end must add nothing while
    // consent is off, and nothing after consent returns, because the withdrawal drops the pending
    // start.
    const QUuid exporting = QUuid::createUuid();
    analytics.startOperation(AnalyticsEvent::exportStart, exporting);
    analytics.setEnabled(false);
    // Taken after the withdrawal, so an event sent by the withdrawal itself would not upset the
    // comparison.
    const qsizetype recorded = events.size();
    analytics.finishOperation(AnalyticsEvent::exportEnd, exporting);
    analytics.track(AnalyticsEvent::settings);
    expect([&] { return events.size() == recorded; }, QStringLiteral("Withdrawal must stop tracking"));
    analytics.setEnabled(true);
    // Giving consent again may send events of its own; they are cleared so that the late end is
    // judged alone.
    events.clear();
    analytics.finishOperation(AnalyticsEvent::exportEnd, exporting);
    expect([&] { return events.isEmpty(); }, QStringLiteral("Withdrawal must invalidate pending analytics operations"));

    // Consent is still on here, so the silence comes from suppression alone.
    analytics.setSuppressed(true);
    analytics.track(AnalyticsEvent::document);
    expect([&] { return events.isEmpty(); }, QStringLiteral("Benchmarks must be suppressed"));
    analytics.setSuppressed(false);
}

// The privacy gate on properties and error classes.
void checkPrivacyGate() {
    // Two of the seven entries may survive, image_width and is_cropped, the latter showing that a
    // false value is not taken for a missing one. The infinite duration and the list under
    // tool_name test the values, the first three entries the keys.
    const QVariantMap sanitized = AnalyticsPrivacy::sanitize({
        {QStringLiteral("notes"), QStringLiteral("private")},
        {QStringLiteral("$device_name"), QStringLiteral("work-mac")},
        {QStringLiteral("path"), QStringLiteral("/private/file")},
        {QStringLiteral("duration_ms"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("image_width"), 200},
        {QStringLiteral("is_cropped"), false},
        {QStringLiteral("tool_name"), QVariantList{QStringLiteral("arrow")}},
    });
    expect(
        [&] {
            QStringList keys = sanitized.keys();
            keys.sort();
            return keys == QStringList{QStringLiteral("image_width"), QStringLiteral("is_cropped")};
        },
        QStringLiteral("Privacy gate leaked forbidden/nested/non-finite metadata"));

    // The class comes from the error's category, so its message can be reworded without changing
    // what is sent.
    expect(
        [] {
            return Analytics::classifyError(CategorizedOperationError(
                       CategorizedOperationError::Category::clipboardChanged, QStringLiteral("private message"))) ==
                   QStringLiteral("clipboard_changed");
        },
        QStringLiteral("Error classification must not depend on UI text"));
}

void checkAnalytics(const QImage& image) {
    // Declared first and so destroyed last, after the analytics instance that was given its store.
    const ScratchSuite suite;
    double now = 100;
    QList<Recorded> events;
    // The clock and the sink hold references to now and events, which must therefore be declared
    // before it. Writing to now moves the time without any waiting.
    Analytics analytics(
        suite.defaults, [&now] { return now; },
        [&events](const QString& event, const QVariantMap& properties) {
            events.append({event, properties});
        });

    checkConsentAndOperations(analytics, events, now);
    checkSessionsAndWithdrawal(analytics, events, now);
    checkPrivacyGate();

    checkGuidesOncePerCapture(image);

    // Covers each declared event, so a new one whose name ends in an unlisted action word fails
    // here.
    for (const AnalyticsEvent event : AnalyticsEvent::allCases())
        expect([&] { return eventFollowsTaxonomy(event, analyticsActionWords()); },
               QStringLiteral("Event violates Tamber Quill taxonomy: ") + event.rawValue());

    checkEditTelemetry(image);
}

} // namespace SelfTests
