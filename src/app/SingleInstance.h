#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

class QSocketNotifier;

// One running copy per user. The first copy listens on a local socket in the
// user's private runtime folder; a later copy sends it "activate" and ends.
// Both ends check that the other side runs as this user, so nobody else can
// squat the name or bring our windows forward.
//
// Starts that overlap take turns: each holds an exclusive lock on a file
// beside the socket while it looks for a running copy and, finding none,
// makes the socket. A copy removes the socket only while it is still the one
// it made.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket in the private temporary folder.
    static QString socketPath();

    // The start's turn: looks for a running copy at path and, when one of
    // this user took "activate", answers nothing; otherwise listens there and
    // answers the listening instance. Throws LabError when it cannot take its
    // turn or listen.
    static std::unique_ptr<SingleInstance> claim(const QString& path);

    // Asks the copy listening on path to come forward. True when a copy of
    // this user took the message; false when nobody of this user listens
    // there (nothing, a file left by a crash, another user's socket).
    static bool activateRunningCopy(const QString& path);

    // Listens on path, replacing a file nobody of this user listens on, and
    // runs onActivate for each "activate" a peer of this user sends. Throws
    // LabError when it cannot listen. claim takes the turn around it.
    SingleInstance(const QString& path, std::function<void()> onActivate = {}, QObject* parent = nullptr);
    // Stops listening and, in its turn, removes the socket unless another
    // copy's socket has taken its place.
    ~SingleInstance() override;

    // Runs for each "activate"; set by the owner once it can answer.
    std::function<void()> onActivate;

private:
    void acceptConnections();

    const QString m_path;
    int m_listener = -1;
    // The socket file made here, told apart from one made later in its place.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QSocketNotifier* m_notifier = nullptr;
};
