#pragma once

#include <QUuid>

#include <functional>
#include <optional>

// Admits one user-level operation at a time. Every operation takes a token
// when it starts, passes it along its asynchronous steps, asks isCurrent
// before acting on a late result, and finishes with it exactly once.
class OperationGate {
public:
    bool isBusy() const { return m_current.has_value(); }
    // A new token when idle; nothing (and no change) when busy.
    std::optional<QUuid> begin();
    bool isCurrent(const QUuid& token) const { return m_current == token; }
    // Ends the operation holding token; a stale token changes nothing.
    void finish(const QUuid& token);

    // After the gate was taken or freed: whatever shows the commands that
    // wait for it follows.
    std::function<void()> onChange;
    // After begin() was refused: the operation holding the gate may tell
    // the user why nothing happened.
    std::function<void()> onRefuse;

private:
    std::optional<QUuid> m_current;
};
