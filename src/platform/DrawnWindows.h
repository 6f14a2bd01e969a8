#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>

// Which followed windows have drawn since they were last mapped, judged from
// the events of one X connection in the order the server sent them: changes
// of the windows (a map, an unmap, a move, a restack) and Damage reports
// (level non-empty: one report, then none until the damage is subtracted).
//
// The server reports as damage not only drawing but also what a change of
// the windows does to a window: a map, a move, what an unmap or a move above
// uncovers. It sends such a report while it carries out that change, right
// after the change's own event and before any event of a later request. So a
// report that comes after a change and was sent before the server reached
// the connection's next request (the marker, sent once the change is read)
// may be the server's own and does not count; any other is the
// application's drawing. A window that may have drawn among the reports that
// did not count, or before its damage could report again, is in doubt: when
// someone waits for it, its application is asked once to draw it again.
//
// A plain value: the watch keeps it under its lock.
class DrawnWindows {
public:
    // Follows window, whose damage object is damage (just made, so empty).
    // A window mapped before anyone could follow it counts as drawn, unless
    // made says it was only just created: its application may have drawn
    // before the damage object was there.
    void follow(quint32 window, quint32 damage, bool mapped, bool made);
    void forget(quint32 window);
    bool follows(quint32 window) const { return m_windows.contains(window); }
    // The window itself mapped or unmapped: not drawn since.
    void mapped(quint32 window, bool mapped);
    // A change of the windows: the reports read until the next marker may be
    // the server's own.
    void rearranged();
    // A Damage report of window, with the event's sequence number.
    void damaged(quint32 window, quint32 sequence);

    // The damage objects to subtract now, so that they report again: those of
    // mapped windows not drawn yet that reported, or that were mapped with
    // damage still held.
    QList<quint32> damageToRearm();
    // Whether a change was read since the last marker.
    bool needsMarker() const { return m_changePending; }
    // The marker went out as the request of this sequence number.
    void marked(quint32 sequence);

    // Whether window has drawn since it was last mapped; true for a window
    // not followed, false for one that is not mapped. One in doubt is set to
    // be asked to draw again, and asks says whether it was not already.
    bool hasDrawn(quint32 window, bool* asks = nullptr);
    // The windows to ask to draw again now, each once.
    QList<quint32> takeAsks();

private:
    struct Followed {
        quint32 damage = 0;
        bool mapped = false;
        bool drawn = true;
        // Its damage is empty since it was made or last subtracted: the next
        // damage is reported.
        bool armed = true;
        bool inDoubt = false;
        bool asked = false;
    };

    QHash<quint32, Followed> m_windows;
    // The sequence number of the last marker: events sent before the server
    // reached it carry a lower one.
    quint32 m_marker = 0;
    bool m_changePending = false;
};
