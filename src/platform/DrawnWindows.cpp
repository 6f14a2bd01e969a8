/*
 * Keeps a small state record per followed window and decides from it whether the window has drawn.
 * Events feed it through mapped(), rearranged() and damaged(); the owner then subtracts what
 * damageToRearm() returns and reports its marker to marked(). Waiters call hasDrawn(), which may
 * queue a redraw request that takeAsks() hands out.
 */
#include "platform/DrawnWindows.h"

void DrawnWindows::follow(quint32 window, quint32 damage, bool mapped, bool made) {
    Followed& followed = m_windows[window];
    followed.damage = damage;
    followed.mapped = mapped;
    followed.drawn = !(made && mapped);
    followed.inDoubt = made && mapped;
}

// From here on hasDrawn() answers true for the window, so nobody keeps waiting for one that is
// gone.
void DrawnWindows::forget(quint32 window) { m_windows.remove(window); }

void DrawnWindows::mapped(quint32 window, bool mapped) {
    const auto followed = m_windows.find(window);
    if (followed == m_windows.end()) return;
    // Damage held from before the map swallows any drawing until it is
    // subtracted.
    if (mapped && !followed->mapped && !followed->armed) followed->inDoubt = true;
    if (!mapped) followed->inDoubt = false;
    followed->mapped = mapped;
    followed->drawn = false;
    followed->asked = false;
}

void DrawnWindows::rearranged() { m_changePending = true; }

void DrawnWindows::damaged(quint32 window, quint32 sequence) {
    const auto followed = m_windows.find(window);
    if (followed == m_windows.end()) return;
    // Cleared even for a report that will not count, so that damageToRearm() picks the window up
    // again.
    followed->armed = false;
    if (!followed->mapped || followed->drawn) return;
    // The signed difference survives wraparound: with the marker at 4294967290, sequence 5 gives
    // 11 and counts as later, while 4294967289 gives -1 and does not.
    if (m_changePending || qint32(sequence - m_marker) < 0) {
        followed->inDoubt = true;
        return;
    }
    followed->drawn = true;
    followed->inDoubt = false;
    followed->asked = false;
}

QList<quint32> DrawnWindows::damageToRearm() {
    QList<quint32> damage;
    for (Followed& followed : m_windows) {
        if (followed.armed || !followed.mapped || followed.drawn) continue;
        // Assumes the caller subtracts each returned object; otherwise the window would send no
        // further report.
        followed.armed = true;
        damage.append(followed.damage);
    }
    return damage;
}

void DrawnWindows::marked(quint32 sequence) {
    m_marker = sequence;
    m_changePending = false;
}

bool DrawnWindows::hasDrawn(quint32 window, bool* asks) {
    if (asks) *asks = false;
    const auto followed = m_windows.find(window);
    if (followed == m_windows.end()) return true;
    if (followed->mapped && followed->drawn) return true;
    if (followed->mapped && followed->inDoubt && !followed->asked) {
        followed->asked = true;
        if (asks) *asks = true;
    }
    return false;
}

QList<quint32> DrawnWindows::takeAsks() {
    QList<quint32> windows;
    for (auto followed = m_windows.begin(); followed != m_windows.end(); ++followed) {
        if (!followed->asked) continue;
        followed->asked = false;
        // The doubt is spent with the request, so hasDrawn() queues no second one until a new
        // doubt arises.
        followed->inDoubt = false;
        if (followed->mapped && !followed->drawn) windows.append(followed.key());
    }
    return windows;
}
