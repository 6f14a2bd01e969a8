/*
 * Builds the two easing curves shared by the feedback views, each on first use and then kept.
 */
#include "workflow/CaptureFeedbackMotion.h"

#include <QPointF>

namespace {

QEasingCurve cubicBezier(QPointF first, QPointF second) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment ends at (1, 1), so the curve arrives exactly at the target.
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

} // namespace

namespace CaptureFeedbackMotion {

const QEasingCurve& settleCurve() {
    static const QEasingCurve curve = cubicBezier({0.23, 1.0}, {0.32, 1.0});
    return curve;
}

const QEasingCurve& retractCurve() {
    static const QEasingCurve curve = cubicBezier({0.32, 0.72}, {0.0, 1.0});
    return curve;
}

} // namespace CaptureFeedbackMotion
