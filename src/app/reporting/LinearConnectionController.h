#pragma once

#include "reporting/KeyringCalls.h"
#include "reporting/LinearTeam.h"
#include "reporting/ReportingEndpoints.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class DefaultsStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The window that connects the issue tracker with the user's own personal
// key: the key is checked against the teams it can see, one is chosen, and
// saving puts the key in the keyring and the team in the settings. The
// outbox then delivers older reports queued to that team. Disconnecting
// forgets both; saved reports stay. The keyring is written off the main
// thread, each call bounded: the window says what it waits for and, once the
// keyring has answered or its time is up, what came of it. Closing hides the
// window; a keyring call still running goes on. Main thread only.
class LinearConnectionController : public QWidget {
public:
    struct Services {
        ReportingEndpoints endpoints = ReportingEndpoints::fromBuild();
        // Where "linearReportTeam" is kept.
        std::shared_ptr<DefaultsStore> defaults;
        // Opens an address in the user's browser.
        std::function<void(const QUrl&)> openLink;
        // How long a keyring call may take before the window gives up on it.
        std::chrono::milliseconds keyringBound = KeyringCalls::defaultBound;
    };

    static inline const QString teamKey = QStringLiteral("linearReportTeam");

    explicit LinearConnectionController(Services services);

    // The recorded team; nothing when none is stored or it cannot be read.
    static std::optional<LinearTeam> storedTeam(const DefaultsStore& defaults);
    // Stores team, or removes the value for nothing. Throws LabError when the
    // settings cannot be written.
    static void setStoredTeam(DefaultsStore& defaults, const std::optional<LinearTeam>& team);

    // Called after a successful save and after a disconnect.
    std::function<void()> onSave;

    void openSettings();
    // Checks the pasted key and lists its teams; the returned task ends
    // with the check.
    QCoro::Task<> checkKey();
    // Stores key and team and closes the window; the returned task ends
    // once the keyring has answered or its time is up.
    QCoro::Task<> saveConnection();
    // Forgets key and team; the returned task ends as saveConnection's.
    QCoro::Task<> forgetConnection();

    const QList<LinearTeam>& teams() const { return m_teams; }
    const std::optional<QString>& checkedKey() const { return m_checkedKey; }
    QString message() const;
    QLineEdit& keyField() const { return *m_keyField; }
    QComboBox& teamPicker() const { return *m_teamPicker; }
    QPushButton& connectButton() const { return *m_connect; }
    QPushButton& saveButton() const { return *m_save; }
    QPushButton& disconnectButton() const { return *m_disconnect; }

private:
    void build();
    void setMessage(const QString& text);
    // Whether a keyring call runs: the controls that could start another,
    // or change what it stores, wait for it.
    void setKeyringBusy(bool busy);

    Services m_services;
    QList<LinearTeam> m_teams;
    std::optional<QString> m_checkedKey;
    bool m_checking = false;
    bool m_keyringBusy = false;

    QLabel* m_message = nullptr;
    QLineEdit* m_keyField = nullptr;
    QComboBox* m_teamPicker = nullptr;
    QPushButton* m_connect = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_disconnect = nullptr;
    KeyringCalls m_keyring;
};
