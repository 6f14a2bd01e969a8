// A desktop portal's FileChooser interface for the tests: owns
// org.freedesktop.portal.Desktop on the session bus and takes OpenFile and
// SaveFile at /org/freedesktop/portal/desktop as the portal does, at the
// request object the caller's handle_token names. Each question is printed
// as one line of JSON (method, parent, title, accept_label, current_name,
// current_folder, filters as "NAME:PATTERN,PATTERN", modal, directory),
// and the last one is answered by a line on standard input: "choose URI"
// (Response 0 with that URI), "cancel" (Response 1). A Close of the request
// prints {"closed":true}. With --refuse it answers every question at once
// with the error of a portal that has no file chooser, after printing it.
// Prints "ready" once it owns the name; ends when standard input closes.
//
//   file_chooser_portal_program [--refuse]

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void printLine(const QJsonObject& line) {
    // Compact JSON keeps each record on one line. The flush matters when output is a pipe, where
    // the reader would otherwise wait for a full buffer.
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// a(sa(us)) as "NAME:PATTERN,PATTERN;NAME:…".
QString filtersText(const QVariant& value) {
    // A question without filters gives an empty text.
    if (!value.canConvert<QDBusArgument>()) return {};
    // The argument is read like a stream: each begin needs its matching end, and fields must be
    // taken in the order of the signature.
    const auto argument = value.value<QDBusArgument>();
    QStringList filters;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name;
        QStringList patterns;
        argument.beginStructure();
        argument >> name;
        argument.beginArray();
        while (!argument.atEnd()) {
            uint kind = 0;
            QString pattern;
            argument.beginStructure();
            // The kind is read only to reach the pattern behind it, and is then dropped.
            argument >> kind >> pattern;
            argument.endStructure();
            patterns.append(pattern);
        }
        argument.endArray();
        argument.endStructure();
        // A filter "Images" with the patterns *.png and *.jpg becomes "Images:*.png,*.jpg".
        filters.append(name + u':' + patterns.join(u','));
    }
    argument.endArray();
    return filters.join(u';');
}

} // namespace

// Stands at the path a question was answered with, so that the caller's Close arrives here. Close
// only reports itself; it sends no Response.
class Request : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public slots:
    // Slots are exported under their own names, so the spelling here is the D-Bus method's name.
    void Close() { printLine({{QStringLiteral("closed"), true}}); }
};

// Both methods go through take, which keeps the request's path and returns it as the reply. The
// answer comes later, from standard input, as a signal sent from that same path. The context base
// gives access to the calling message, which is there only while a D-Bus call is being handled.
class FileChooser : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    explicit FileChooser(bool refuses) : m_refuses(refuses) {}

    uint version() const { return 3; }

    void answer(const QString& line) {
        // Without an accepted question there is no path to send from, so the line is dropped. This
        // holds for every line when questions are refused.
        if (m_request.isEmpty()) return;
        QDBusMessage response = QDBusMessage::createSignal(m_request, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        // The URI is whatever follows the 7 characters of "choose ". Any other line counts as a
        // cancel. The codes are unsigned because the type of the literal decides the type sent on
        // the bus.
        if (line.startsWith(QStringLiteral("choose ")))
            response << 0u << QVariantMap{{QStringLiteral("uris"), QStringList{line.mid(7)}}};
        else
            response << 1u << QVariantMap();
        QDBusConnection::sessionBus().send(response);
    }

public slots:
    QDBusObjectPath OpenFile(const QString& parent, const QString& title, const QVariantMap& options) {
        return take(QStringLiteral("OpenFile"), parent, title, options);
    }
    QDBusObjectPath SaveFile(const QString& parent, const QString& title, const QVariantMap& options) {
        return take(QStringLiteral("SaveFile"), parent, title, options);
    }

private:
    QDBusObjectPath take(const QString& method, const QString& parent, const QString& title,
                         const QVariantMap& options) {
        // The error takes the place of the normal reply, so the empty path returned here is not
        // sent. No request is kept either.
        if (m_refuses) {
            printLine({{QStringLiteral("method"), method}, {QStringLiteral("refused"), true}});
            sendErrorReply(QDBusError::UnknownInterface,
                           QStringLiteral("No such interface “org.freedesktop.portal.FileChooser”"));
            return {};
        }
        // The path is built from the caller's unique name, so the caller can work it out and
        // listen before it asks: ":1.42" with the token "t1" ends in "/1_42/t1". The options must
        // hold a handle_token, as the path ends in it.
        const QString sender = message().service().mid(1).replace(u'.', u'_');
        m_request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                        .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // Replacing the object destroys the previous request, which also takes it off the bus.
        // Only the latest question can be closed, and its path is free again should a token be
        // reused.
        m_requestObject = std::make_unique<Request>();
        QDBusConnection::sessionBus().registerObject(m_request, m_requestObject.get(), QDBusConnection::ExportAllSlots);
        QByteArray folder = options.value(QStringLiteral("current_folder")).toByteArray();
        // The portal passes the folder as bytes with a closing zero, which would otherwise show up
        // in the JSON text.
        if (folder.endsWith('\0')) folder.chop(1);
        // Options the caller left out appear as empty text or false, so an accepted question
        // prints the same keys each time.
        printLine({{QStringLiteral("method"), method},
                   {QStringLiteral("parent"), parent},
                   {QStringLiteral("title"), title},
                   {QStringLiteral("accept_label"), options.value(QStringLiteral("accept_label")).toString()},
                   {QStringLiteral("current_name"), options.value(QStringLiteral("current_name")).toString()},
                   {QStringLiteral("current_folder"), QString::fromUtf8(folder)},
                   {QStringLiteral("filters"), filtersText(options.value(QStringLiteral("filters")))},
                   {QStringLiteral("modal"), options.value(QStringLiteral("modal")).toBool()},
                   {QStringLiteral("directory"), options.value(QStringLiteral("directory")).toBool()}});
        // Standard input is read by the same event loop, so an answer cannot be handled before
        // this call has returned.
        return QDBusObjectPath(m_request);
    }

    bool m_refuses;
    // Path of the last accepted question, empty until there is one. It stays after an answer, so a
    // further line sends another Response from it.
    QString m_request;
    std::unique_ptr<Request> m_requestObject;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    FileChooser chooser(application.arguments().contains(QStringLiteral("--refuse")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name, so whoever sees the name appear finds the object
    // there. Taking the name fails if another program on the bus holds it.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &chooser,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "file_chooser_portal_program: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // Input not yet ended by a newline. One read may stop in the middle of a line or bring
    // several, so whole lines are taken out and the rest waits for the next read.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero is the end of input and a negative count an error; both end the program.
        if (count <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, count);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            chooser.answer(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    });
    // Printed only now that the name is owned and input is watched. Calls that arrive before the
    // event loop starts wait for it.
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "FileChooserPortalProgram.moc"
