#pragma once

#include "workflow/AnimatedValue.h"
#include "workflow/SymbolView.h"

#include <QColor>
#include <QImage>
#include <QUuid>

#include <functional>
#include <memory>

class QPainter;
class Scheduler;

// The tray item's acknowledgement: at rest it shows the brand icon; an
// acknowledgement hides the icon and draws a symbol in its place; a
// retraction draws the symbol off and fades the icon back in. It decides
// nothing about outcomes or the hold; it performs the drawing steps and
// guards its delayed ones with a generation token, so a step of an older
// cycle never touches a newer one. Main thread only.
class MenuAcknowledgementView {
public:
    enum class Phase { idle, acknowledgement, undrawing, restoring };

    static constexpr double defaultPointSize = 18;

    explicit MenuAcknowledgementView(Scheduler& scheduler, const QImage& brand = {},
                                     double pointSize = defaultPointSize);
    MenuAcknowledgementView(const MenuAcknowledgementView&) = delete;
    MenuAcknowledgementView& operator=(const MenuAcknowledgementView&) = delete;

    // Back to rest at once.
    void reset();
    // continuing: this acknowledgement continues a burst whose symbol is
    // still shown, so the symbol is replaced rather than drawn afresh.
    // animated: false when motion is reduced or nothing shows the frames.
    void showSymbol(const QString& name, bool continuing, bool animated);
    // Starts the return to rest.
    void retract(bool animated);
    void setBrandImage(const QImage& brand);

    Phase phase() const { return m_phase; }
    const SymbolView& symbol() const { return m_symbol; }
    // The brand icon's opacity as set, and as shown now.
    double brandAlpha() const { return m_brandAlpha.model(); }
    double presentedBrandAlpha() const;
    // The brand's fade-in is running.
    bool isRestoringBrand() const;
    double pointSize() const { return m_pointSize; }
    // Something on screen moves now.
    bool isAnimating() const;

    // Paints the current frame centred in box: the brand image scaled to the
    // box and the symbol at the point size, in colour.
    void paint(QPainter& painter, const QRectF& box, const QColor& colour) const;

    // Called after every change of what is shown.
    std::function<void()> onChange;

private:
    // Runs step after delay if this view still exists and token is still its generation.
    void later(double delay, const QUuid& token, std::function<void()> step);
    void changed();

    Scheduler& m_scheduler;
    Phase m_phase = Phase::idle;
    SymbolView m_symbol;
    QImage m_brand;
    AnimatedValue m_brandAlpha{1};
    double m_pointSize;
    QUuid m_generation;
    std::shared_ptr<int> m_alive = std::make_shared<int>();
};
