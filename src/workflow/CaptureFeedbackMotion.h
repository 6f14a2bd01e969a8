#pragma once

#include <QEasingCurve>

// Timing shared by the capture feedback views, in seconds.
namespace CaptureFeedbackMotion {

// The receipt's outline growing out of the notch.
inline constexpr double revealDuration = 0.24;
// The receipt's exit; the controller closes the receipt this long after the
// retraction starts.
inline constexpr double retractDuration = 0.2;
// How long an acknowledgement stays before it retracts.
inline constexpr double holdDuration = 1.4;
// The menu symbol's Draw Off before the brand icon returns.
inline constexpr double undrawDuration = 0.6;
// The brand icon's fade-in.
inline constexpr double restoreDuration = 0.16;
// From a new receipt's entrance to the Draw On of its symbol.
inline constexpr double symbolDelay = 0.24;

// Every entrance, the fade-out of the receipt's content and the icon's fade-in.
const QEasingCurve& settleCurve();
// The receipt content's slide and the outline's collapse during the exit.
const QEasingCurve& retractCurve();

} // namespace CaptureFeedbackMotion
