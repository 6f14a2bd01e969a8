#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <mutex>

// A reply or other block that libxcb hands over for the caller to free.
struct XcbFree {
    void operator()(void* block) const { std::free(block); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// One connection to the X display of the application (DISPLAY). libxcb
// connections are thread-safe, and so is everything here. Once one is
// destroyed, the server has handled every request sent on it.
class XcbConnection {
public:
    // Throws LabError when the display cannot be reached.
    XcbConnection();
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    const xcb_screen_t& screen() const { return *m_screen; }
    xcb_window_t root() const { return m_screen->root; }
    // The number of the display's screen this connection uses (DISPLAY's ".n").
    int screenNumber() const { return m_screenNumber; }

    // The atom of a name, made when missing.
    xcb_atom_t atom(const QByteArray& name) const;
    // The atom of a name if the server knows it, else XCB_ATOM_NONE.
    xcb_atom_t existingAtom(const QByteArray& name) const;

    // A property's 32-bit values (atoms, windows, cardinals); empty when unset.
    QList<quint32> property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
    // A property's bytes; empty when unset.
    QByteArray propertyBytes(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
    // The 32-bit values of a property's or a selection's bytes; a trailing
    // part of a value is dropped.
    static QList<quint32> values32(const QByteArray& bytes);

    // Whether a window manager that follows the extended hints runs.
    bool hasWindowManager() const;

private:
    xcb_connection_t* m_connection = nullptr;
    const xcb_screen_t* m_screen = nullptr;
    int m_screenNumber = 0;
    mutable std::mutex m_atomsMutex;
    mutable QHash<QByteArray, xcb_atom_t> m_atoms;
};
