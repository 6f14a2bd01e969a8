/*
 * Turns an outcome and its burst count into the text and symbol names for the menu bar and the
 * receipt; only copies are numbered.
 */
#include "workflow/CaptureAcknowledgement.h"

namespace {

// Numbered symbols exist up to this count; beyond it a plus stands in.
constexpr long long largestNumberedCount = 50;

} // namespace

QString CaptureAcknowledgement::title() const {
    switch (m_value) {
    case copied:
        return QStringLiteral("Copied");
    case captured:
        return QStringLiteral("Captured");
    case saved:
        return QStringLiteral("Saved");
    }
    // The switch covers all three cases and has no default; reaching this point with another value
    // would be undefined behaviour.
    Q_UNREACHABLE();
}

QString CaptureAcknowledgement::menuSymbolName() const {
    return m_value == captured ? QStringLiteral("camera.viewfinder") : QStringLiteral("checkmark.app");
}

QString CaptureAcknowledgement::receiptSymbolName() const {
    return m_value == captured ? QStringLiteral("camera.viewfinder") : QStringLiteral("checkmark.circle.fill");
}

QString CaptureAcknowledgement::symbolName(long long burstCount, bool menu) const {
    // Numbers start at the second copy. In the menu, count 1 gives "checkmark.app", 3 gives
    // "3.square" and 51 gives "plus.square".
    if (m_value != copied || burstCount <= 1) return menu ? menuSymbolName() : receiptSymbolName();
    const QString suffix = menu ? QStringLiteral(".square") : QStringLiteral(".circle.fill");
    if (burstCount > largestNumberedCount) return QStringLiteral("plus") + suffix;
    return QString::number(burstCount) + suffix;
}

QString CaptureAcknowledgement::receiptLabel(long long burstCount) const {
    if (m_value == copied && burstCount > largestNumberedCount) return QStringLiteral("Copied 50+");
    return title();
}
