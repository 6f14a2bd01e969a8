#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <memory>

class QLabel;
class SelectionView;

// A frameless overlay that covers one display above every other window,
// panels included, without taking activation until it is made key. Its
// display-sized drawing buffer exists only while it shows.
class SelectionWindow : public QWidget {
public:
    // frame: the display's frame in global screen points (bottom-left origin,
    // y up).
    explicit SelectionWindow(const QRectF& frame);
    // A new overlay that, once released, goes after the current event: it
    // may be released while its view is still reporting.
    static std::shared_ptr<SelectionWindow> make(const QRectF& frame);

    QRectF frame() const { return m_frame; }

    SelectionView* contentView() const { return m_contentView; }
    // Fills the window with view; nothing releases the current view (later,
    // as it may be the one reporting). The destination line goes with the
    // view it was shown over.
    void setContentView(SelectionView* view);

    // The line under the hint that names where a paste goes, over the
    // content view; one per window, kept for the window's later selections.
    void showDestination(const QString& text);
    void hideDestination();

    // Shows the overlay in front of everything without activating it. Its
    // drawing buffer is made first, all of it at once.
    void orderFrontRegardless();
    // Gives the keyboard to the content view.
    void makeKey();

    // Global screen points to window points (top-left origin, y down, as the
    // content view) and back.
    QPointF fromScreen(QPointF screenPoint) const;
    QPointF toScreen(QPointF windowPoint) const;

private:
    // The frame's top edge; the frame's y grows upwards.
    double maxY() const { return m_frame.y() + m_frame.height(); }

    QRectF m_frame;
    SelectionView* m_contentView = nullptr;
    QLabel* m_destination = nullptr;
};
