/*
 * Calls onChange only after m_current is set or cleared, so a callback that asks isBusy sees the
 * new state.
 */
#include "capture/OperationGate.h"

std::optional<QUuid> OperationGate::begin() {
    if (m_current) {
        if (onRefuse) onRefuse();
        return std::nullopt;
    }
    m_current = QUuid::createUuid();
    // A copy, because onChange may finish the operation and clear m_current before the return.
    const auto token = m_current;
    if (onChange) onChange();
    return token;
}

void OperationGate::finish(const QUuid& token) {
    if (m_current != token) return;
    m_current.reset();
    if (onChange) onChange();
}
