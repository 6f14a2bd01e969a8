/*
 * Takes a brand icon and a symbol through a cycle of timed steps and paints them as they stand at
 * the scheduler's current time. showSymbol() hides the brand and brings in the symbol; an animated
 * retract() draws the symbol off, fades the brand in and ends in reset(). Each of these calls
 * takes a new generation, so delayed steps queued by an earlier call find their token outdated and
 * do nothing. onChange tells the owner when to paint again.
 */
#include "workflow/MenuAcknowledgementView.h"

#include "workflow/CaptureFeedbackMotion.h"
#include "workflow/Scheduler.h"
#include "workflow/SymbolDrawReplay.h"

#include <QPainter>

namespace {

// From preparing a new symbol undrawn to its Draw On, so the undrawn state
// shows first.
constexpr double drawOnDelay = 0.035;

} // namespace

MenuAcknowledgementView::MenuAcknowledgementView(Scheduler& scheduler, const QImage& brand, double pointSize)
    : m_scheduler(scheduler), m_symbol(scheduler), m_brand(brand), m_pointSize(pointSize) {
    reset();
}

void MenuAcknowledgementView::reset() {
    m_generation = QUuid::createUuid();
    m_phase = Phase::idle;
    m_brandAlpha.set(1);
    m_symbol.removeAllEffects();
    m_symbol.setImage(QString());
    changed();
}

void MenuAcknowledgementView::showSymbol(const QString& name, bool continuing, bool animated) {
    m_generation = QUuid::createUuid();
    const QUuid token = m_generation;
    m_brandAlpha.set(0);
    // Replacing needs a symbol still in place; after a reset the request falls through to a fresh
    // draw. A symbol being drawn off can be taken over here, because the pending restore step
    // holds an older token.
    if (continuing && m_symbol.hasImage() && m_phase != Phase::idle) {
        m_phase = Phase::acknowledgement;
        SymbolDrawReplay::replace(m_symbol, name, animated);
        changed();
        return;
    }
    m_phase = Phase::acknowledgement;
    m_symbol.removeAllEffects();
    m_symbol.setImage(name);
    if (animated) {
        SymbolDrawReplay::prepare(m_symbol);
        later(drawOnDelay, token, [this] {
            SymbolDrawReplay::play(m_symbol);
            // Announced again because an owner that stopped drawing frames during the delay needs
            // a new prompt to show the Draw On.
            changed();
        });
    }
    changed();
}

void MenuAcknowledgementView::retract(bool animated) {
    // Without a symbol there is nothing to draw off, so the view goes straight to rest.
    if (!animated || !m_symbol.hasImage()) {
        reset();
        return;
    }
    m_generation = QUuid::createUuid();
    const QUuid token = m_generation;
    m_phase = Phase::undrawing;
    m_symbol.removeAllEffects();
    m_symbol.drawOff(1.5);
    later(CaptureFeedbackMotion::undrawDuration, token, [this, token] {
        m_phase = Phase::restoring;
        m_brandAlpha.set(0);
        m_brandAlpha.animate(1, m_scheduler.now(), CaptureFeedbackMotion::restoreDuration,
                             CaptureFeedbackMotion::settleCurve());
        // The same token serves both steps, as no new generation is taken between them. A
        // showSymbol() during the fade therefore cancels this reset, which would otherwise wipe
        // the new symbol.
        later(CaptureFeedbackMotion::restoreDuration, token, [this] { reset(); });
        changed();
    });
    changed();
}

void MenuAcknowledgementView::setBrandImage(const QImage& brand) {
    m_brand = brand;
    changed();
}

double MenuAcknowledgementView::presentedBrandAlpha() const { return m_brandAlpha.presented(m_scheduler.now()); }

bool MenuAcknowledgementView::isRestoringBrand() const { return m_brandAlpha.isAnimating(m_scheduler.now()); }

bool MenuAcknowledgementView::isAnimating() const {
    const double now = m_scheduler.now();
    return m_brandAlpha.isAnimating(now) || m_symbol.isAnimating(now);
}

void MenuAcknowledgementView::paint(QPainter& painter, const QRectF& box, const QColor& colour) const {
    const double now = m_scheduler.now();
    const double alpha = m_brandAlpha.presented(now);
    if (alpha > 0 && !m_brand.isNull()) {
        painter.save();
        // Multiplying respects an opacity the caller has already set: 0.5 there and 0.5 here paint
        // at 0.25.
        painter.setOpacity(painter.opacity() * alpha);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image keeps its proportions: 32 by 16 in a box of 24 by 24 becomes 24 by 12,
        // centred.
        const QSizeF size = m_brand.deviceIndependentSize().scaled(box.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), m_brand);
        painter.restore();
    }
    // The symbol shrinks to fit a small box: a point size of 18 in a box 16 high gives a side of
    // 16.
    const double side = std::min({m_pointSize, box.width(), box.height()});
    m_symbol.paint(painter, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), colour, now);
}

void MenuAcknowledgementView::later(double delay, const QUuid& token, std::function<void()> step) {
    m_scheduler.schedule(delay, [alive = std::weak_ptr<int>(m_alive), this, token, step = std::move(step)] {
        // The alive test has to come first, because m_generation can't be read once the view is
        // destroyed.
        if (alive.expired() || m_generation != token) return;
        step();
    });
}

void MenuAcknowledgementView::changed() {
    if (onChange) onChange();
}
