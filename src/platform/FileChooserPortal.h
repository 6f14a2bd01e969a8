#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <chrono>

class QDBusPendingCallWatcher;

// One question to the desktop's file chooser (the FileChooser interface of
// org.freedesktop.portal.Desktop on the session bus), whose panel runs in a
// process of its own: what the user browses and types there never reaches
// a thread of ours, so a folder that does not answer holds that process,
// not this one. Nothing waits on the bus: the bus is opened on a worker
// (SessionBus::whenOpen), the question is an asynchronous call that the
// portal must take within takeBound, and the answer comes as the request's
// Response signal. One of the three signals follows ask, once. Main thread
// only.
class FileChooserPortal : public QObject {
    Q_OBJECT
public:
    enum class Mode { open, save };

    struct Question {
        Mode mode = Mode::open;
        QString title;
        QString acceptLabel;
        // Where the panel starts; empty: where the desktop chooses.
        QString folder;
        // The name a save panel proposes.
        QString name;
        // The one filter offered: its name and its glob patterns.
        QString filterName;
        QStringList patterns;
        // The X window the panel is a dialog of; 0 for none.
        quint64 parentWindow = 0;
        // An open panel that chooses a folder rather than a file.
        bool directory = false;
    };

    // How long the portal has to take the question, D-Bus activation of the
    // portal and its backend included; one that has not is not used.
    static constexpr std::chrono::milliseconds takeBound{10000};

    explicit FileChooserPortal(QObject* parent = nullptr);
    // Takes an open panel down.
    ~FileChooserPortal() override;

    void ask(const Question& question);

signals:
    void chosen(const QUrl& file);
    void cancelled();
    // No portal took the question: no session bus, no portal or no file
    // chooser on it, or none answered within takeBound.
    void unavailable();

private slots:
    void response(uint code, const QVariantMap& results);

private:
    void send(const Question& question);
    void taken(QDBusPendingCallWatcher* call);
    void listen(const QString& request);
    void closeRequest();
    void end();

    // The request object the portal answers on, once asked.
    QString m_request;
    bool m_ended = false;
};
