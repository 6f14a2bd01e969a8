#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>

class QPainter;

// The synthetic test image: fixed, privacy-free text at several sizes, colour
// swatches, a fine line grating and a freshness readout. The static variant
// is a 1200 × 800 image that is the same every time; the live view shows the
// system uptime and a jumping marker, redrawn 30 times a second while live,
// so a capture of it proves which moment it caught.
class FixtureView : public QWidget {
public:
    explicit FixtureView(QWidget* parent = nullptr);

    // Draws the picture into rect (y down): live with the uptime read now,
    // else the static caption and marker.
    static void drawFixture(QPainter& painter, bool live, const QRectF& rect);
    // The static image; a null image when it cannot be made.
    static QImage renderImage();

    // The swatch colours, left to right: red, orange, yellow, green, blue, purple.
    static const std::array<QColor, 6>& swatchColours();
    static QColor backgroundColour();
    // The marker's left edge: 168 in the static picture, else one of twenty
    // places from 48 to 428, a step for every thirtieth of a second of uptime.
    static double markerX(bool live, double uptime);
    static QString caption(bool live, double uptime);

    // Replaces the redraw timer: one running while live, none otherwise.
    void setLive(bool live);
    bool isLive() const { return m_timer; }
    const QTimer* timer() const { return m_timer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QTimer> m_timer;
};
