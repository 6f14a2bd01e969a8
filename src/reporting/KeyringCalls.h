#pragma once

#include "reporting/LinearKeychain.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

// The tracker key's keyring calls, off the caller's thread and each bounded:
// a keyring that waits for the user to unlock it, or does not answer at all,
// holds neither the main thread nor a quit. The calls run one at a time, in
// the order asked, on a thread this object holds; one that has not ended at
// its bound is cancelled and fails with its sentence, which never claims that
// the keyring did what was asked. Made and used on the main thread.
class KeyringCalls {
public:
    // Longer than one D-Bus call may take (25 s), and time enough to type a
    // password into the keyring's unlock prompt.
    static constexpr std::chrono::milliseconds defaultBound{30'000};

    // A keyring call, handed the cancellation it passes to the keyring.
    using Call = std::function<std::optional<QString>(const KeyringCancel&)>;

    static inline const QString lateSave =
        QStringLiteral("The keyring did not answer in time, so the connection was not saved. Unlock your login "
                       "keyring and try again.");
    static inline const QString lateRemoval =
        QStringLiteral("The keyring did not answer in time, so the key may still be stored. Unlock your login "
                       "keyring and disconnect again.");
    static inline const QString lateRead =
        QStringLiteral("The keyring did not answer in time. Unlock your login keyring and try again.");

    explicit KeyringCalls(std::chrono::milliseconds bound = defaultBound);
    // Cancels what still runs and returns at once: a keyring call that has
    // not returned yet ends on its own thread.
    ~KeyringCalls();

    KeyringCalls(const KeyringCalls&) = delete;
    KeyringCalls& operator=(const KeyringCalls&) = delete;

    // LinearKeychain::saveKey and deleteKey. Throw ReportError.
    QCoro::Task<> saveKey(QString key);
    QCoro::Task<> deleteKey();
    // Runs call; what it returns or throws, or ReportError(lateSentence) when
    // it has not ended within the bound.
    QCoro::Task<std::optional<QString>> run(Call call, QString lateSentence);

private:
    struct Pending;

    const std::chrono::milliseconds m_bound;
    std::vector<std::weak_ptr<Pending>> m_pending;
    // Ends the bounds' timers with this object.
    QObject m_timers;
    std::unique_ptr<QThreadPool> m_thread;
};
