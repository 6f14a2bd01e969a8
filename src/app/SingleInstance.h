#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// One running copy per user. The first copy listens on a local socket in the
// user's private runtime folder; a later copy sends it "activate" and ends.
// Both ends check that the other side runs as this user, so nobody else can
// squat the name or bring our windows forward.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket in the private temporary folder.
    static QString socketPath();

    // Asks the copy listening on path to come forward. True when a copy of
    // this user took the message; false when nobody of this user listens
    // there (nothing, a file left by a crash, another user's socket).
    static bool activateRunningCopy(const QString& path);

    // Listens on path, replacing a file nobody of this user listens on, and
    // runs onActivate for each "activate" a peer of this user sends. Throws
    // LabError when it cannot listen.
    SingleInstance(const QString& path, std::function<void()> onActivate, QObject* parent = nullptr);
    ~SingleInstance() override;

private:
    void acceptConnections();

    QLocalServer* m_server;
    std::function<void()> m_onActivate;
};
