#pragma once

#include <QString>

// Starting Vantrel at login, through the desktop's autostart folder: the
// entry $XDG_CONFIG_HOME/autostart/local.vantrel.mac.desktop that runs this
// executable.
class LoginItem {
public:
    // The login-item states the Settings window tells apart. Approval is
    // never needed on this desktop; the state is kept for the window's sake.
    enum class Status { notRegistered, enabled, requiresApproval, notFound, unavailable };

    // The entry at desktopFile for the program at that absolute path.
    LoginItem(QString desktopFile, QString program);
    // This executable's own entry in the user's autostart folder.
    static LoginItem forThisApplication();

    // No entry, or one the desktop turned off (Hidden=true, or GNOME's
    // X-GNOME-Autostart-enabled=false): not registered; one that runs our
    // program alone: enabled;
    // one that runs anything else: not found; one that cannot be read
    // (not a regular file, too large, unreadable): unavailable.
    Status status() const;
    // Writes the entry atomically, replacing whatever was there. Throws
    // LabError, also when the program is no regular file at exactly that
    // path (a replaced executable, a name that is no valid text), so no
    // entry that cannot start is ever written.
    void registerItem() const;
    // Removes the entry. Throws LabError.
    void unregisterItem() const;

    const QString& desktopFile() const { return m_desktopFile; }
    const QString& program() const { return m_program; }

private:
    QString m_desktopFile;
    QString m_program;
};
