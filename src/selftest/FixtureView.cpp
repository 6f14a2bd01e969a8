/*
 * Paints one synthetic test picture for two uses: a fixed 1200 × 800 image and a widget that shows
 * the moment of painting. Both go through drawFixture, which lays out text, swatches, marker and
 * grating at fixed offsets from the rectangle's corner; the live flag changes only the caption and
 * the marker. The widget's timer just asks for repaints, and the uptime is read while drawing, so
 * nothing about the moment is stored between frames.
 */
#include "selftest/FixtureView.h"

#include "platform/Clock.h"

#include <QColorSpace>
#include <QFontDatabase>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The desktop has no named system colours of its own; these are the sRGB
// values the picture has always shown.
const QColor systemBlue(0, 122, 255);
const QColor darkGray(85, 85, 85);

QFont systemFont(int size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

QFont monospacedFont(int size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

// Sizes are in the drawing's own units, points of the view or pixels of
// the image, whatever the screen's dots per inch.

// Text placed by the top left of its line, as the picture's positions are.
void drawLine(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font, const QColor& colour) {
    painter.setFont(font);
    painter.setPen(colour);
    // drawText takes the baseline, so the ascent is added to get there from the top of the line;
    // without it the text would sit above the given position.
    painter.drawText(topLeft + QPointF(0, QFontMetricsF(font).ascent()), text);
}

} // namespace

FixtureView::FixtureView(QWidget* parent) : QWidget(parent) {}

const std::array<QColor, 6>& FixtureView::swatchColours() {
    static const std::array<QColor, 6> colours{QColor(255, 59, 48), QColor(255, 149, 0), QColor(255, 204, 0),
                                               QColor(52, 199, 89), systemBlue,          QColor(175, 82, 222)};
    return colours;
}

QColor FixtureView::backgroundColour() { return QColor::fromRgbF(0.96f, 0.97f, 0.99f); }

double FixtureView::markerX(bool live, double uptime) {
    if (!live) return 168;
    // Whole thirtieths of a second pick one of twenty steps: an uptime of 10.5 gives 315, 315 % 20
    // is 15, and the marker stands at 48 + 300 = 348. After step 19, at 428, it jumps back to 48.
    return 48 + 20 * (qint64(std::trunc(30 * uptime)) % 20);
}

QString FixtureView::caption(bool live, double uptime) {
    if (!live) return QStringLiteral("STATIC FIXTURE  1200 × 800");
    return QStringLiteral("UPTIME  %1").arg(uptime, 0, 'f', 3);
}

void FixtureView::drawFixture(QPainter& painter, bool live, const QRectF& rect) {
    painter.save();
    // From here on coordinates count from the rectangle's corner. Nothing scales: the size only
    // sets the background and where the grating stops.
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), rect.size()), backgroundColour());

    drawLine(painter, {48, 38}, QStringLiteral("VANTREL / TEST IMAGE"), monospacedFont(14, QFont::Bold), systemBlue);
    drawLine(painter, {48, 78}, QStringLiteral("Capture the moment."), systemFont(40, QFont::Bold), Qt::black);
    drawLine(painter, {48, 138}, QStringLiteral("Text · colour · geometry · freshness"), systemFont(18, QFont::Normal),
             darkGray);

    // Without this the pen left by the last drawLine would outline the swatches.
    painter.setPen(Qt::NoPen);
    for (int index = 0; index < 6; ++index) {
        painter.setBrush(swatchColours()[index]);
        painter.drawRoundedRect(QRectF(48 + 120 * index, 195, 100, 100), 16, 16);
    }

    static const std::array<QString, 4> lines{
        QStringLiteral("The quick brown fox jumps over the lazy dog."),
        QStringLiteral("0123456789  !@#$%^&*()  fi fl → ← ↑ ↓"),
        QStringLiteral("One pixel should stay one pixel at 100%."),
        QStringLiteral("This is synthetic content. No private information."),
    };
    for (int index = 0; index < 4; ++index)
        drawLine(painter, {48, 330.0 + 34 * index}, lines[index], monospacedFont(14 + 2 * index, QFont::Normal),
                 Qt::black);

    drawLine(painter, {48, 510}, caption(live, Clock::systemUptime()), monospacedFont(28, QFont::DemiBold), Qt::black);

    painter.fillRect(QRectF(markerX(live, Clock::systemUptime()), 565, 18, 24), systemBlue);

    // One-pixel lines stand on even x from 850, stopping 30 short of the right edge and before
    // 1150 at the latest: 150 lines at width 1200, 60 at width 1000, none at 880 or less.
    const int gratingEnd = std::min(int(std::trunc(rect.width())) - 30, 1150);
    for (int x = 850; x < gratingEnd; x += 2)
        painter.fillRect(QRectF(x, 330, 1, 200), Qt::black);
    painter.restore();
}

QImage FixtureView::renderImage() {
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.setColorSpace(QColorSpace::SRgb);
    QPainter painter;
    if (!painter.begin(&image)) return {};
    drawFixture(painter, false, QRectF(0, 0, 1200, 800));
    painter.end();
    return image;
}

void FixtureView::setLive(bool live) {
    // Deleting clears the QPointer, so isLive turns false here; deleting a null pointer does
    // nothing, so setLive(false) may come first or twice.
    delete m_timer;
    if (!live) return;
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    // A thirtieth of a second, to the millisecond a timer counts in.
    m_timer->setInterval(33);
    // The timer is the view's child: it goes with the view, so no firing
    // outlives it.
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_timer->start();
}

void FixtureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Passes live even when no timer runs: such a view shows the uptime of its last paint until
    // something else repaints it.
    drawFixture(painter, true, rect());
}
