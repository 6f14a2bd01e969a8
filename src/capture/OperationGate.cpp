#include "capture/OperationGate.h"

std::optional<QUuid> OperationGate::begin() {
    if (m_current) return std::nullopt;
    m_current = QUuid::createUuid();
    return m_current;
}

void OperationGate::finish(const QUuid& token) {
    if (m_current == token) m_current.reset();
}
