#pragma once

#include <QString>

// The outcome a capture acknowledgement shows, with its texts and symbols.
class CaptureAcknowledgement {
public:
    enum Case { copied, captured, saved };

    constexpr CaptureAcknowledgement(Case value) : m_value(value) {}
    constexpr operator Case() const { return m_value; }

    QString title() const;
    QString menuSymbolName() const;
    QString receiptSymbolName() const;

    // The symbol for the burstCount-th copy of a burst: the menu-bar variant
    // when menu is true, else the receipt's.
    QString symbolName(long long burstCount, bool menu) const;
    // The receipt's text; the count shows only in the symbol, except past 50.
    QString receiptLabel(long long burstCount) const;

private:
    Case m_value;
};
