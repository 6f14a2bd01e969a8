/*
 * Gates, times and sends usage events according to the stored consent. start has to run first,
 * because until then setEnabled only stores the answer and m_enabled stays false, which makes
 * track drop what it is given. Once enabled, an event goes from track through send, which adds the
 * context and sanitizes the result, to the sink or else the client. Timed operations wait in
 * m_pending between startOperation and their finish, failure or abandonment, and then report
 * through track too. Turning analytics off closes the client, deletes its queue and forgets the
 * stored first-seen date and build.
 */
#include "analytics/Analytics.h"

#include "document/CaptureDocument.h"

#include "analytics/AnalyticsPrivacy.h"
#include "document/LabError.h"
#include "platform/BuildInfo.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>

namespace {

// Set before the queue is deleted and removed only after that succeeded, so an unfinished deletion
// is remembered in the defaults.
const QString purgePendingKey = QStringLiteral("analyticsPurgePending");
const QString firstSeenKey = QStringLiteral("analyticsFirstSeen");
const QString buildKey = QStringLiteral("analyticsBuild");

// Seconds without marked activity before a new session starts: a gap of 1799 keeps the session,
// 1800 starts another.
constexpr double sessionIdleSeconds = 1800;
// Operations that never end are ended as abandoned beyond this many.
constexpr qsizetype pendingCapacity = 32;

QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

QString textOrUnknown(const QString& text) { return text.isEmpty() ? QStringLiteral("unknown") : text; }

QString runningBuild() { return textOrUnknown(BuildInfo::buildNumber()); }

// Requires a real bool: a value such as 1 or the text "true" does not count, although QVariant
// would convert it.
bool holdsTrue(const AnalyticsProperties& properties, AnalyticsField field) {
    const QVariant value = properties.value(field);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The cancel event of a timed operation's object: "…_start" becomes "…_cancel".
std::optional<AnalyticsEvent> cancelEventFor(AnalyticsEvent start) {
    // "export:image_start" loses its last five letters and becomes "export:image_cancel", which is
    // known. "update:check_start" gives "update:check_cancel", which is not among the wire names,
    // so the result is empty.
    QString name = start.rawValue();
    if (!name.endsWith(QLatin1String("_start"))) return std::nullopt;
    name.chop(int(qstrlen("start")));
    return AnalyticsEvent::fromRawValue(name + QLatin1String("cancel"));
}

} // namespace

Analytics& Analytics::shared() {
    // Never destroyed: the client's network objects must not outlive the
    // application object in static destruction.
    static Analytics* const instance = new Analytics(DefaultsStore::standard(), ::Clock::systemUptime);
    return *instance;
}

Analytics::Analytics(std::shared_ptr<DefaultsStore> defaults, Clock clock, Sink sink, AnalyticsService service)
    : m_defaults(std::move(defaults)), m_sink(std::move(sink)), m_clock(std::move(clock)),
      m_service(std::move(service)), m_sessionID(uuidText(QUuid::createUuid())),
      m_launchID(uuidText(QUuid::createUuid())) {}

Analytics::~Analytics() = default;

bool Analytics::canSend() const { return m_sink || m_service.isUsable(); }

void Analytics::start(bool internalRun) {
    if (m_configured) return;
    m_internalRun = internalRun;
    // Must be set before setEnabled below, which otherwise stores the answer and returns.
    m_configured = true;
    if (m_defaults->boolean(enabledKey) == true) {
        setEnabled(true);
        return;
    }
    // With a sink there is no client queue to delete, and without a stored answer there was no
    // refusal to honour.
    if (m_sink || !m_defaults->hasStoredValue(enabledKey)) return;
    // The user declined: whatever an earlier consent left queued goes.
    try {
        purgeLocalStore();
    } catch (const LabError&) {
    }
}

void Analytics::setEnabled(bool value) {
    m_defaults->set(enabledKey, value);
    if (!m_configured || value == m_enabled) return;
    // Without a project to send to, consent is kept but nothing is switched on.
    if (value && !canSend()) return;
    // An earlier opt-out still owes a deletion. It has to succeed before the client starts, or
    // events queued under the withdrawn consent could remain beside the new ones.
    if (value && m_defaults->boolean(purgePendingKey) == true) {
        try {
            purgeLocalStore();
        } catch (const LabError&) {
            // The stored answer goes back to declined, and the purge key stays so that the next
            // enabling tries again.
            m_defaults->set(enabledKey, false);
            return;
        }
        m_defaults->remove(purgePendingKey);
    }
    if (value && !m_sink) {
        try {
            switchClientOn();
        } catch (const LabError&) {
            // The consent stays stored while m_enabled stays false, so a later start tries the
            // client again.
            return;
        }
    }
    // Set before the launch events below, since track drops everything while this is false.
    m_enabled = value;
    // Operations in progress are forgotten without a cancel event, and finishing one later records
    // nothing.
    m_pending.clear();
    m_lastActivity.reset();
    if (!value) {
        if (!m_sink) switchClientOff();
        return;
    }
    if (!m_defaults->string(firstSeenKey)) {
        // Stored before the event is sent, because contextProperties reads the date back for that
        // same event.
        m_defaults->set(firstSeenKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        track(AnalyticsEvent::firstSeen, {}, false);
    }
    const QString build = runningBuild();
    const std::optional<QString> storedBuild = m_defaults->string(buildKey);
    // With "41" stored and "42" running, a version event is sent. With nothing stored there is no
    // earlier build to compare, so none is.
    if (storedBuild && *storedBuild != build) track(AnalyticsEvent::version, {}, false);
    m_defaults->set(buildKey, build);
    // X11 has no screen-capture permission: any client may read the screen.
    track(
        AnalyticsEvent::launch,
        {{AnalyticsField::displayCount, int(QGuiApplication::screens().size())}, {AnalyticsField::screenAccess, true}},
        false);
}

void Analytics::switchClientOn() {
    auto client = std::make_unique<ProductAnalyticsClient>(
        ProductAnalyticsClient::Configuration{m_service, &Analytics::beforeSendHook});
    client->setup();
    client->optIn();
    // Kept only after setup and opt-in have returned, so an exception from either leaves m_client
    // as it was.
    m_client = std::move(client);
}

void Analytics::switchClientOff() {
    if (m_client) {
        m_client->optOut();
        m_client->close();
        m_client.reset();
    }
    // The client is closed by now, so it no longer works on the folder about to be deleted.
    m_defaults->set(purgePendingKey, true);
    bool purged = true;
    try {
        purgeLocalStore();
    } catch (const LabError&) {
        // Owed until the next enabling, which refuses to go on without it.
        purged = false;
    }
    if (purged) m_defaults->remove(purgePendingKey);
    m_defaults->remove(firstSeenKey);
    m_defaults->remove(buildKey);
}

void Analytics::presentConsentPrompt() {
    // Without a way to ask, the question stays open for a later start; a
    // build that cannot send has nothing to ask about.
    if (!m_consentAlert || !canSend() || m_defaults->hasStoredValue(enabledKey)) return;
    // Quitting while the question is open is no answer: it is asked again.
    if (const std::optional<bool> answer = m_consentAlert()) setEnabled(*answer);
}

void Analytics::track(AnalyticsEvent event, const AnalyticsProperties& properties, bool markActivity) {
    if (!m_enabled || m_suppressed) return;
    const double now = m_clock();
    if (markActivity) {
        // The first marked activity after enabling also starts a session, because setEnabled
        // clears m_lastActivity.
        if (!m_lastActivity || now - *m_lastActivity >= sessionIdleSeconds) {
            m_sessionID = uuidText(QUuid::createUuid());
            // Goes straight to send, after the new ID is set, so the session event carries that ID
            // and precedes the event that caused it.
            send(AnalyticsEvent::session,
                 {{AnalyticsField::synthetic, holdsTrue(properties, AnalyticsField::synthetic)}});
        }
        m_lastActivity = now;
    }
    send(event, properties);
}

void Analytics::send(AnalyticsEvent event, const AnalyticsProperties& properties) {
    // The context is merged in first, so it passes the privacy gate along with the caller's
    // properties.
    const QVariantMap sanitized = AnalyticsPrivacy::sanitize(contextProperties(properties));
    if (m_sink) {
        m_sink(event.rawValue(), sanitized);
    } else if (m_client) {
        m_client->capture(event.rawValue(), sanitized);
    }
}

QVariantMap Analytics::contextProperties(const AnalyticsProperties& properties) const {
    QVariantMap all;
    for (auto entry = properties.begin(); entry != properties.end(); ++entry) {
        all.insert(entry.key().rawValue(), entry.value());
    }
    const bool internal = m_internalRun || holdsTrue(properties, AnalyticsField::synthetic);
    const QVariantMap context{
        {QStringLiteral("schema_version"), 1},
        {QStringLiteral("app_version"), textOrUnknown(QCoreApplication::applicationVersion())},
        {QStringLiteral("app_build"), runningBuild()},
        {QStringLiteral("app_namespace"), QStringLiteral("local.vantrel.mac")},
        {QStringLiteral("environment"), m_internalRun ? QStringLiteral("validation") : QStringLiteral("beta")},
        {QStringLiteral("build_type"), QStringLiteral("release")},
        {QStringLiteral("is_internal_user"), internal},
        {QStringLiteral("analytics_session_id"), m_sessionID},
        {QStringLiteral("launch_id"), m_launchID},
        {QStringLiteral("os_version"), QSysInfo::prettyProductName()},
        {QStringLiteral("architecture"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("analytics_first_seen_date"),
         m_defaults->string(firstSeenKey).value_or(QStringLiteral("unknown"))},
        {QStringLiteral("$geoip_disable"), true},
    };
    // Inserted last, so a context value replaces a caller's property of the same name.
    all.insert(context);
    return all;
}

void Analytics::startOperation(AnalyticsEvent event, const QUuid& id, const AnalyticsProperties& properties) {
    if (!m_enabled || m_suppressed) return;
    // A repeated start with an ID still pending is ignored, which keeps the first start time and
    // sends no second start event.
    for (const PendingOperation& pending : std::as_const(m_pending)) {
        if (pending.id == id) return;
    }
    // New operations are appended, so the first is the oldest: a 33rd start abandons it and the
    // list stays at 32.
    if (m_pending.size() >= pendingCapacity) abandonOperation(m_pending.first().id);
    AnalyticsProperties started = properties;
    started.insert(AnalyticsField::operationID, uuidText(id));
    m_pending.append({id, event, m_clock(), started});
    track(event, started);
}

std::optional<std::pair<Analytics::PendingOperation, AnalyticsProperties>>
Analytics::takeOperation(const QUuid& id, const AnalyticsProperties& given) {
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].id != id) continue;
        // id may refer to the element being removed here, as it does when called with
        // m_pending.first().id, so it must not be read after this line.
        PendingOperation operation = m_pending.takeAt(i);
        AnalyticsProperties merged = operation.properties;
        // A given property replaces the one from the start under the same field.
        merged.insert(given);
        // The clock counts seconds and the event reports milliseconds: a start at 12.5 and an end
        // at 14.0 give 1500. A clock that went backwards gives 0.
        const double duration = (m_clock() - operation.startedAt) * 1000;
        merged.insert(AnalyticsField::duration, duration >= 0 ? duration : 0.0);
        return std::pair{operation, merged};
    }
    return std::nullopt;
}

void Analytics::finishOperation(AnalyticsEvent event, const QUuid& id, const AnalyticsProperties& properties,
                                bool markActivity) {
    // An ID that is not pending records nothing, so an operation ends at most once, and one
    // started while disabled or suppressed has no end event.
    if (const auto taken = takeOperation(id, properties)) track(event, taken->second, markActivity);
}

void Analytics::failOperation(AnalyticsEvent event, const QUuid& id, const std::exception& error, bool markActivity) {
    finishOperation(event, id,
                    {{AnalyticsField::error, classifyError(error)}, {AnalyticsField::code, errorCode(error)}},
                    markActivity);
}

void Analytics::abandonOperation(const QUuid& id) {
    const auto taken = takeOperation(id, {{AnalyticsField::outcome, QStringLiteral("abandoned")}});
    if (!taken) return;
    // The operation has already left the list, even when its start event has no cancel counterpart
    // or track drops the event. The loop in flush relies on this to finish.
    if (const std::optional<AnalyticsEvent> cancel = cancelEventFor(taken->first.event)) {
        track(*cancel, taken->second, false);
    }
}

void Analytics::trackNewDocument(const std::shared_ptr<CaptureDocument>& document) {
    // A benchmark's documents (made while suppressed) stay unhooked, so their
    // edits are not recorded once the benchmark is over either.
    if (!document || m_suppressed || document->analyticsSource == QLatin1String("fixture")) return;
    AnalyticsProperties properties = documentSummary(*document);
    properties.insert(AnalyticsField::source, document->analyticsSource);
    track(AnalyticsEvent::document, properties);
    // Installed even while analytics is disabled, since track checks consent at each edit and a
    // later enabling then covers this document. A shared pointer to the document here would make
    // it own itself through its hook and never be released.
    document->onEdit = [self = std::weak_ptr<Analytics*>(m_self),
                        weak = std::weak_ptr<CaptureDocument>(document)](const QString& label) {
        const auto analytics = self.lock();
        const auto alive = weak.lock();
        if (analytics && alive) (*analytics)->trackDocumentEdit(label, *alive);
    };
}

void Analytics::trackDocumentEdit(const QString& label, const CaptureDocument& document) {
    const EditDescription description = EditDescription::fromUndoLabel(label);
    AnalyticsProperties properties = documentSummary(document);
    properties.insert(AnalyticsField::edit, description.verb);
    properties.insert(AnalyticsField::tool, description.object);
    track(AnalyticsEvent::edit, properties);
}

void Analytics::flush() {
    if (!m_enabled) return;
    // Flushing ends the run's reporting: an operation still pending now never
    // ends, so it is recorded as abandoned instead of being lost.
    while (!m_pending.isEmpty())
        abandonOperation(m_pending.first().id);
    if (!m_sink && m_client) m_client->flush();
}

void Analytics::purgeLocalStore() {
    // Without a usable service this counts as success, as does a folder that does not exist.
    if (!m_service.isUsable()) return;
    QDir store(m_service.storeFolder());
    if (store.exists() && !store.removeRecursively()) {
        throw LabError(QStringLiteral("The analytics queue could not be removed."));
    }
}

std::optional<ClientEvent> Analytics::beforeSendHook(ClientEvent event) {
    if (!AnalyticsEvent::fromRawValue(event.name)) return std::nullopt;
    event.properties = AnalyticsPrivacy::sanitize(event.properties);
    // Added after sanitizing, so the flag is present whatever the gate lets through.
    event.properties.insert(QStringLiteral("$geoip_disable"), true);
    return event;
}
