#pragma once

#include "workflow/AnimatedValue.h"
#include "workflow/CaptureAcknowledgement.h"
#include "workflow/FrameTicker.h"
#include "workflow/NotchReceiptGeometry.h"
#include "workflow/SymbolView.h"

#include <QPainterPath>
#include <QWidget>

#include <functional>

class Scheduler;

// The notch receipt's drawing: a black body that grows down out of the
// notch, with a label and a symbol in white. A reveal height (the height of
// the outline, from the top) decides how much of it shows; entrance and exit
// animate it and the content's fade and slide. The view's size never
// changes. Widget coordinates: origin at the top left, y down.
class NotchReceiptView : public QWidget {
public:
    // The symbol's box: room to draw it whatever its drawing state.
    static constexpr double symbolBox = 30;
    // How far the content sits towards the notch while hidden.
    static constexpr double hiddenLift = 3;

    NotchReceiptView(Scheduler& scheduler, const NotchReceiptGeometry& geometry, CaptureAcknowledgement outcome,
                     QWidget* parent = nullptr);

    SymbolView& symbol() { return m_symbol; }
    const QString& label() const { return m_label; }
    void setLabel(const QString& text);
    // Draws the symbol's current state.
    void symbolChanged();

    double radius() const { return m_radius; }
    double overlap() const { return m_overlap; }

    // The outline when collapsed (only the strip inside the notch) or open.
    QPainterPath outlinePath(bool collapsed) const;
    // The outline revealed to height from the top.
    QPainterPath outlinePath(double height) const;

    void playEntrance(bool animated);
    void playExit();

    // What shows now: the outline's height, the content's opacity and how
    // far it is lifted towards the notch.
    double presentedRevealHeight() const;
    double presentedContentOpacity() const;
    double presentedContentLift() const;
    bool isAnimating() const;

    // The label's and the symbol's boxes when the content is in place.
    QRectF labelRect() const;
    QRectF symbolRect() const;

    // Called after every change of what shows, and on every frame while it moves.
    std::function<void()> onFrame;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    // Width of label, spacing and symbol, centred on the drawn outline.
    double contentLeft() const;
    void changed();

    Scheduler& m_scheduler;
    SymbolView m_symbol;
    QString m_label;
    double m_radius;
    double m_leftInset;
    double m_rightInset;
    double m_overlap;
    AnimatedValue m_reveal;
    AnimatedValue m_contentOpacity{0};
    AnimatedValue m_contentLift{hiddenLift};
    FrameTicker m_ticker;
};
