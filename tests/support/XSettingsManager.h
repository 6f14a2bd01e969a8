#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

#include <utility>

#include <xcb/xcb.h>

// A manager of the display's XSETTINGS, as a desktop's settings daemon is:
// on a connection of its own it owns _XSETTINGS_S0, announces itself to the
// root window and keeps its table in its window's _XSETTINGS_SETTINGS, until
// it ends and its window goes with it.
class XSettingsManager {
public:
    // Settings by name: int values as integers, QString values as strings.
    using Table = QList<std::pair<QByteArray, QVariant>>;

    explicit XSettingsManager(const Table& table);
    ~XSettingsManager();
    XSettingsManager(const XSettingsManager&) = delete;
    XSettingsManager& operator=(const XSettingsManager&) = delete;

    // Replaces the published table, as a manager does on a change.
    void publish(const Table& table);

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    xcb_atom_t m_property;
    quint32 m_serial = 0;
};
