#include "platform/FileChooserPortal.h"

#include "platform/SessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QList>
#include <QUuid>

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString responseSignal = QStringLiteral("Response");
const char* const responseSlot = SLOT(response(uint, QVariantMap));

// A filter as the portal takes it, (sa(us)): its name and its patterns,
// each a kind (0, a glob) and the pattern.
struct PortalPattern {
    uint kind = 0;
    QString pattern;
};

struct PortalFilter {
    QString name;
    QList<PortalPattern> patterns;
};

} // namespace

Q_DECLARE_METATYPE(PortalPattern)
Q_DECLARE_METATYPE(PortalFilter)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalPattern& pattern) {
    argument.beginStructure();
    argument << pattern.kind << pattern.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalPattern& pattern) {
    argument.beginStructure();
    argument >> pattern.kind >> pattern.pattern;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilter& filter) {
    argument.beginStructure();
    argument << filter.name << filter.patterns;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilter& filter) {
    argument.beginStructure();
    argument >> filter.name >> filter.patterns;
    argument.endStructure();
    return argument;
}

QVariantMap optionsOf(const FileChooserPortal::Question& question, const QString& token) {
    QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("modal"), true}};
    if (!question.acceptLabel.isEmpty()) options.insert(QStringLiteral("accept_label"), question.acceptLabel);
    if (!question.folder.isEmpty()) {
        // A path in the file system's bytes, ended by a NUL.
        QByteArray folder = QFile::encodeName(question.folder);
        folder.append('\0');
        options.insert(QStringLiteral("current_folder"), folder);
    }
    if (question.mode == FileChooserPortal::Mode::open && question.directory)
        options.insert(QStringLiteral("directory"), true);
    if (question.mode == FileChooserPortal::Mode::save && !question.name.isEmpty())
        options.insert(QStringLiteral("current_name"), question.name);
    if (!question.patterns.isEmpty()) {
        qDBusRegisterMetaType<PortalPattern>();
        qDBusRegisterMetaType<QList<PortalPattern>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        PortalFilter filter{question.filterName, {}};
        for (const QString& pattern : question.patterns)
            filter.patterns.append({0, pattern});
        options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<PortalFilter>{filter}));
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filter));
    }
    return options;
}

} // namespace

FileChooserPortal::FileChooserPortal(QObject* parent) : QObject(parent) {}

FileChooserPortal::~FileChooserPortal() {
    if (m_ended) return;
    closeRequest();
    end();
}

void FileChooserPortal::ask(const Question& question) {
    SessionBus::whenOpen(this, [this, question](bool connected) {
        if (connected) {
            send(question);
            return;
        }
        end();
        emit unavailable();
    });
}

void FileChooserPortal::send(const Question& question) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = QStringLiteral("vantrel_") + QUuid::createUuid().toString(QUuid::Id128);
    // The portal answers on a request object named after the caller and
    // the token; listening first, no answer can come before we do.
    const QString sender = bus.baseService().mid(1).replace(u'.', u'_');
    listen(desktopPath + QStringLiteral("/request/") + sender + u'/' + token);
    QDBusMessage call = QDBusMessage::createMethodCall(service, desktopPath, chooserInterface,
                                                       question.mode == Mode::save ? QStringLiteral("SaveFile")
                                                                                   : QStringLiteral("OpenFile"));
    const QString parent =
        question.parentWindow ? QStringLiteral("x11:") + QString::number(question.parentWindow, 16) : QString();
    call << parent << question.title << optionsOf(question, token);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, static_cast<int>(takeBound.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &FileChooserPortal::taken);
}

void FileChooserPortal::taken(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    if (m_ended) return;
    if (call->isError()) {
        // One that took too long may still show its panel later.
        closeRequest();
        end();
        emit unavailable();
        return;
    }
    // A portal older than the token names a request object of its own.
    const QString handle = call->reply().arguments().value(0).value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != m_request) listen(handle);
}

void FileChooserPortal::listen(const QString& request) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_request.isEmpty())
        bus.disconnect(QString(), m_request, requestInterface, responseSignal, this, responseSlot);
    m_request = request;
    // Any sender: naming the portal's service would make Qt ask the bus
    // for its owner and wait for the answer.
    bus.connect(QString(), m_request, requestInterface, responseSignal, this, responseSlot);
}

void FileChooserPortal::response(uint code, const QVariantMap& results) {
    if (m_ended) return;
    end();
    const QStringList files = results.value(QStringLiteral("uris")).toStringList();
    // 1 is the user's cancel, 2 a panel that ended some other way.
    if (code == 0 && !files.isEmpty())
        emit chosen(QUrl(files.first()));
    else
        emit cancelled();
}

void FileChooserPortal::closeRequest() {
    if (m_request.isEmpty()) return;
    // Sent without waiting for the answer; a portal whose caller has gone
    // takes its panels down by itself too.
    QDBusConnection::sessionBus().send(
        QDBusMessage::createMethodCall(service, m_request, requestInterface, QStringLiteral("Close")));
}

void FileChooserPortal::end() {
    m_ended = true;
    if (m_request.isEmpty()) return;
    QDBusConnection::sessionBus().disconnect(QString(), m_request, requestInterface, responseSignal, this,
                                             responseSlot);
}
