#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QVariant>

#include <memory>

#include <xcb/xcb.h>

class QSocketNotifier;
class XcbConnection;

// The settings an XSETTINGS manager (gsd-xsettings, xsettingsd, a desktop's
// own) publishes for the toolkits on the X display, by name: integers as
// int, strings as QString. Colours are left out; nothing here reads one.
using XSettingsTable = QHash<QByteArray, QVariant>;

// The table held by a _XSETTINGS_SETTINGS property; empty when the bytes do
// not follow the format (a truncated or otherwise broken property).
XSettingsTable parseXSettings(const QByteArray& bytes);

// The display's XSETTINGS as published now and whenever they change: the
// _XSETTINGS_SETTINGS property of the owner of the screen's _XSETTINGS_S<n>
// selection, read again when the owner changes it or another manager takes
// over. Runs on a connection of its own, read by the event loop of the
// thread that makes it.
class XSettings : public QObject {
    Q_OBJECT
public:
    // Watches the display of DISPLAY. Throws LabError when it cannot be reached.
    explicit XSettings(QObject* parent = nullptr);
    ~XSettings() override;

    // Empty while no manager runs.
    const XSettingsTable& values() const { return m_values; }

signals:
    // The published table differs from the one before.
    void changed();

private:
    void readEvents();
    void handle(const xcb_generic_event_t& event);
    // Finds the selection's owner, watches it and reads its table.
    void followOwner();
    void readValues();

    std::unique_ptr<XcbConnection> m_connection;
    QSocketNotifier* m_notifier = nullptr;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_manager = XCB_ATOM_NONE;
    xcb_window_t m_owner = XCB_WINDOW_NONE;
    XSettingsTable m_values;
};
