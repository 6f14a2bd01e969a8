#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps a top-level window, the window manager's frame included, within the
// available area of its screen, so every part of it can be reached on a
// small or scaled display (1920×1080 at scale 2 offers 960×540 points): its
// minimum and its size are cut to what the screen offers and it is moved
// inside, each time it shows and once more when the frame the window
// manager put around it is known. What does not fit then scrolls or shrinks
// inside the window. A window the user moves or resizes afterwards is left
// where the user put it.
class ScreenFit : public QObject {
public:
    // The frame (client area plus margins) and minimum size of a window that
    // wants frame and minimum, within available: the size is cut to what
    // available leaves for the client area and never made larger, the
    // minimum likewise, and the frame is moved inside.
    struct Fitted {
        QRect client;
        QSize minimum;
    };
    static Fitted fit(const QRect& client, const QSize& minimum, const QMargins& frame, const QRect& available);

    // Keeps window (a top-level) on its screen from now on, with minimum as
    // its minimum size where the screen allows it.
    static void keep(QWidget& window, const QSize& minimum);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScreenFit(QWidget& window, const QSize& minimum);
    // Fits the window's size, and its place once it has one (placed).
    void apply(bool placed);

    QWidget& m_window;
    const QSize m_minimum;
    // The frame margins the last fit knew of; a window first shown before
    // the window manager framed it is fitted again once they are known.
    QMargins m_margins;
    bool m_awaitingFrame = false;
};
