/*
 * Keeps the drawing effect and the Replace transition as start times and durations, and works out
 * their state from the time it is given, so no timer runs here. Starting either one stamps the
 * scheduler's clock, and the queries and painting need a time from that same clock. The two are
 * independent: setting or replacing the image leaves the effect in force.
 */
#include "workflow/SymbolView.h"

#include "workflow/Scheduler.h"

#include <QEasingCurve>
#include <QPainter>

#include <algorithm>

void SymbolView::setImage(const QString& name) {
    m_glyph = SymbolGlyph::named(name);
    m_name = m_glyph ? name : QString();
    m_previous.reset();
}

void SymbolView::replaceImage(const QString& name, double speed) {
    std::optional<SymbolGlyph> glyph = SymbolGlyph::named(name);
    if (!glyph) return;
    // Without a symbol before, this stays empty and the new one is painted in place with no
    // transition.
    m_previous = std::move(m_glyph);
    m_glyph = std::move(glyph);
    m_name = name;
    m_replaceStart = m_scheduler.now();
    m_replaceDuration = replaceDuration / speed;
}

void SymbolView::removeAllEffects() { m_effect = Effect::none; }

void SymbolView::holdUndrawn() { m_effect = Effect::heldUndrawn; }

void SymbolView::drawOn(double speed) { startEffect(Effect::drawOn, speed); }

void SymbolView::drawOff(double speed) { startEffect(Effect::drawOff, speed); }

void SymbolView::startEffect(Effect effect, double speed) {
    m_effect = effect;
    m_effectStart = m_scheduler.now();
    m_effectDuration = drawDuration / speed;
}

double SymbolView::drawProgress(double now) const {
    // A Draw Off at speed 2 lasts 0.25 s, so after 0.1 s t is 0.4 and 0.6 is still drawn.
    const double t = std::clamp((now - m_effectStart) / m_effectDuration, 0.0, 1.0);
    switch (m_effect) {
    case Effect::none:
        return 1;
    case Effect::heldUndrawn:
        return 0;
    case Effect::drawOn:
        return t;
    case Effect::drawOff:
        return 1 - t;
    }
    Q_UNREACHABLE();
}

bool SymbolView::isAnimating(double now) const {
    const bool drawing =
        (m_effect == Effect::drawOn || m_effect == Effect::drawOff) && now < m_effectStart + m_effectDuration;
    return drawing || (m_previous && now < m_replaceStart + m_replaceDuration);
}

void SymbolView::paint(QPainter& painter, const QRectF& box, const QColor& colour, double now) const {
    if (!m_glyph) return;
    const double progress = drawProgress(now);
    // The old symbol is not cleared when its time is up, so the clock has to rule it out here.
    if (!m_previous || now >= m_replaceStart + m_replaceDuration) {
        m_glyph->paint(painter, box, colour, progress);
        return;
    }
    // The old symbol shrinks and fades while the new one grows into place.
    static const QEasingCurve ease(QEasingCurve::InOutCubic);
    const double t = ease.valueForProgress(std::clamp((now - m_replaceStart) / m_replaceDuration, 0.0, 1.0));
    const auto scaled = [&box](double factor) {
        const QSizeF size = box.size() * factor;
        return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    };
    painter.save();
    painter.setOpacity(painter.opacity() * (1 - t));
    // Painted fully drawn whatever the effect, which applies to the new symbol. At t = 0.5 both
    // are at 0.8 of their size and half opacity.
    m_previous->paint(painter, scaled(1 - 0.4 * t), colour);
    painter.restore();
    painter.save();
    painter.setOpacity(painter.opacity() * t);
    m_glyph->paint(painter, scaled(0.6 + 0.4 * t), colour, progress);
    painter.restore();
}
