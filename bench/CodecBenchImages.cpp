/*
 * Paints three 3840×2160 desktop-like pictures in memory, for timing image encoders on flat areas,
 * text, gradients and noisy photo texture. Each public function starts from a blank image, then
 * layers helpers over it from back to front, so call order decides what covers what. Windows, text
 * and panels go through one QPainter, while photo texture and grain are written straight into the
 * pixel rows with no painter active. Pseudo-random content comes from fixed seeds held in local
 * generators, so no state passes from one picture to the next. Adding, dropping or reordering a
 * draw from a generator changes everything drawn from it afterwards.
 */
#include "CodecBenchImages.h"

#include <QColorSpace>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace CodecBenchImages {
namespace {

// Many positions below are plain pixel numbers chosen for this size, such as the glow centre and
// the window rectangles, so changing these two constants does not rescale the layout.
constexpr int width = 3840;
constexpr int height = 2160;

// The format has 32 bits per pixel, which lets the pixel loops treat a scan line as an array of
// QRgb. The values they write come from qRgb with alpha 255, where premultiplied and plain colours
// are equal. The fill is needed because a new QImage holds uninitialised memory.
QImage blankImage(const QColor& fill) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(fill);
    return image;
}

// A small linear congruential generator: the same sequence on every machine.
class Sequence {
public:
    explicit Sequence(quint32 seed) : m_state(seed) {}
    quint32 next() {
        // Unsigned arithmetic wraps modulo 2^32 by definition, and the generator relies on that.
        m_state = m_state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after very short periods, so the lowest eight
        // are dropped and a 24-bit value is returned.
        return m_state >> 8;
    }
    // Gives 0 to limit - 1. The limit must be positive: zero would divide by zero, and a negative
    // one would turn into a huge unsigned number.
    int below(int limit) { return int(next() % quint32(limit)); }

private:
    quint32 m_state;
};

// Sizes are in pixels rather than points, so the text does not scale with the screen's DPI. If a
// family is not installed Qt substitutes another one, and the picture then differs from one drawn
// with it.
QFont font(const char* family, int pixels, QFont::Weight weight = QFont::Normal, bool italic = false) {
    QFont result{QString::fromLatin1(family)};
    result.setPixelSize(pixels);
    result.setWeight(weight);
    result.setItalic(italic);
    return result;
}

// Takes one draw from the sequence per word, so the caller's later draws depend on count. Words
// may repeat, and a count of zero gives an empty string. Adding or removing vocabulary changes the
// limit passed to below() and with it nearly all the generated text.
QString words(Sequence& sequence, int count) {
    static const QStringList vocabulary =
        QStringLiteral("the a of capture screen window display area pixel image arrow colour settings shortcut export "
                       "document review update result measured faster quietly before after during every several value "
                       "folder file saved copied clipboard editor annotation text frame shadow border margin layout "
                       "report quarter revenue growth region customer support released version build test passed")
            .split(QLatin1Char(' '));
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(vocabulary.at(sequence.below(int(vocabulary.size()))));
    return out.join(QLatin1Char(' '));
}

// Integer hash of a lattice point, spread over [0, 1).
float lattice(int x, int y, quint32 seed) {
    // The casts to unsigned make negative coordinates wrap in a defined way, and the two different
    // multipliers keep (x, y) and (y, x) from hashing alike.
    quint32 h = seed ^ (quint32(x) * 0x27d4eb2du) ^ (quint32(y) * 0x165667b1u);
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    // Keeps 24 bits because a float holds them exactly: the largest result is 16777215 / 16777216,
    // still below 1. Dividing all 32 bits could round up to 1.
    return float(h >> 8) / 16777216.0f;
}

// Blends the hashed values of the four lattice points around (x, y), first along x on the upper
// and lower edge, then along y between those two results. It stays within the range of the four
// corners.
float valueNoise(float x, float y, quint32 seed) {
    // Uses floor rather than a bare cast, which would round negative coordinates towards zero and
    // leave the fraction outside 0 to 1.
    const int xi = int(std::floor(x));
    const int yi = int(std::floor(y));
    const float fx = x - float(xi);
    const float fy = y - float(yi);
    // Smoothstep easing: 0.25 becomes 0.0625 * 2.5 = 0.15625. Its slope is zero at 0 and 1, so
    // neighbouring cells join without visible creases.
    const float sx = fx * fx * (3 - 2 * fx);
    const float sy = fy * fy * (3 - 2 * fy);
    const float top = lattice(xi, yi, seed) + sx * (lattice(xi + 1, yi, seed) - lattice(xi, yi, seed));
    const float bottom = lattice(xi, yi + 1, seed) + sx * (lattice(xi + 1, yi + 1, seed) - lattice(xi, yi + 1, seed));
    return top + sy * (bottom - top);
}

// Fractal noise in [0, 1): octaves from `scale` pixels down to about two.
float fractal(float x, float y, float scale, quint32 seed) {
    float sum = 0;
    float amplitude = 0.5f;
    float total = 0;
    // A scale of 16 gives wavelengths 16, 8, 4 and 2 with weights 0.5, 0.275, 0.151 and 0.083. The
    // scale must be at least 2, or no octave runs and the final division is 0 / 0.
    for (float wavelength = scale; wavelength >= 2; wavelength /= 2, amplitude *= 0.55f) {
        // Each octave takes the next seed, so its lattice does not line up with the one before.
        // Callers space their seeds 100 apart, which keeps their octaves from sharing a lattice.
        sum += amplitude * valueNoise(x / wavelength, y / wavelength, seed++);
        total += amplitude;
    }
    // Dividing by the summed weights brings the result back to the range of a single octave,
    // however many ran.
    return sum / total;
}

// Moves from a to b as t goes from 0 to 1. The clamp lets callers pass contrast-stretched values
// outside that range, and paintPhoto depends on it. Alpha is ignored and the result is opaque.
QRgb mix(QRgb a, QRgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return qRgb(int(float(qRed(a)) + t * float(qRed(b) - qRed(a))),
                int(float(qGreen(a)) + t * float(qGreen(b) - qGreen(a))),
                int(float(qBlue(a)) + t * float(qBlue(b) - qBlue(a))));
}

// A landscape photograph's look: sky with clouds above a ragged horizon,
// textured ground below, and a little sensor grain everywhere.
void paintPhoto(QImage& image, const QRect& area, quint32 seed, QRgb skyTop, QRgb skyLow, QRgb groundDark,
                QRgb groundLight) {
    Sequence grain(seed);
    const float h = float(area.height());
    // QRect::bottom() and right() name the last pixel inside the rectangle, hence <= in both
    // loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Runs from 0 at the top row to just under 1 at the bottom, so the horizon sits at the
        // same proportion in an area of any height.
        const float v = float(y - area.top()) / h;
        for (int x = area.left(); x <= area.right(); ++x) {
            const float fx = float(x);
            // Noise of 0, 0.5 and 1 puts the horizon at 0.20, 0.42 and 0.64 of the height. The y
            // argument is fixed at 0, so a column gets the same horizon on each row. It stays
            // above zero, which the division by it below needs.
            const float horizon = 0.42f + 0.22f * (fractal(fx, 0, 600, seed + 100) - 0.5f) * 2;
            QRgb colour;
            if (v < horizon) {
                // Stretching y by 2.2 makes the noise change faster downwards than sideways, which
                // flattens the clouds into wide banks.
                const float cloud = fractal(fx, float(y) * 2.2f, 400, seed + 200);
                // Cloud noise up to 0.52 leaves the sky gradient bare, and from 0.77 on the pixel
                // is fully cloud white, since 0.25 * 4 = 1.
                colour = mix(mix(skyTop, skyLow, v / horizon), qRgb(250, 250, 252), (cloud - 0.52f) * 4);
            } else {
                const float ground = fractal(fx, float(y), 300, seed + 300);
                const float texture = fractal(fx, float(y), 16, seed + 400);
                // Broad patches set the base tone and the 16-pixel texture shifts it by up to 0.4
                // either way. With both noises at 0.5 the weight is 0.8 - 0.3 = 0.5, halfway
                // between the dark and light ground.
                colour = mix(groundDark, groundLight, ground * 1.6f - 0.3f + (texture - 0.5f) * 0.8f);
                // Haze: 35 % of the low sky colour right at the horizon, fading to nothing a sixth
                // of the area's height below it. Further down the weight is negative and mix()
                // clamps it to zero.
                colour = mix(colour, skyLow, (1 - (v - horizon) * 6) * 0.35f);
            }
            // One draw per pixel gives -2 to 2. The same amount goes to all three channels, so the
            // grain changes brightness rather than hue.
            const int noise = int(grain.next() % 5) - 2;
            // The clamps matter because qRgb keeps just the low eight bits of a channel: 256 would
            // wrap to 0 and show as a dark speck.
            row[x] = qRgb(std::clamp(qRed(colour) + noise, 0, 255), std::clamp(qGreen(colour) + noise, 0, 255),
                          std::clamp(qBlue(colour) + noise, 0, 255));
        }
    }
}

// A window: soft shadow, title bar with its buttons and title, and a body.
QRect paintWindow(QPainter& painter, const QRect& frame, const QString& title, const QColor& body) {
    // Twelve nearly transparent rectangles, shrinking from 24 to 2 pixels of overhang and shifted
    // 10 down. Close to the side edges all twelve overlap, for about 28 % black, and the shade
    // thins out in steps away from the frame.
    for (int spread = 24; spread > 0; spread -= 2)
        painter.fillRect(frame.adjusted(-spread, -spread + 10, spread, spread + 10), QColor(0, 0, 0, 7));
    // The shadow layers also cover the window's own area, so the body has to come after them and
    // be opaque.
    painter.fillRect(frame, body);
    const QRect bar(frame.x(), frame.y(), frame.width(), 52);
    QLinearGradient barShade(bar.topLeft(), bar.bottomLeft());
    barShade.setColorAt(0, QColor(236, 236, 238));
    barShade.setColorAt(1, QColor(214, 214, 218));
    painter.fillRect(bar, barShade);
    // The render hint, pen, brush and font set from here on stay on the painter after the return,
    // so a caller that wants others must set them itself.
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor buttons[] = {{255, 95, 87}, {254, 188, 46}, {40, 200, 64}};
    for (int i = 0; i < 3; ++i) {
        painter.setPen(buttons[i].darker(115));
        painter.setBrush(buttons[i]);
        painter.drawEllipse(QPointF(frame.x() + 30 + i * 34, frame.y() + 26), 10, 10);
    }
    painter.setPen(QColor(60, 60, 64));
    painter.setFont(font("DejaVu Sans", 22, QFont::DemiBold));
    painter.drawText(bar, Qt::AlignCenter, title);
    // The body is what remains under the 52-pixel bar. A frame at y 120 with height 1960 gives a
    // body at y 172 with height 1908, and callers place their content relative to that.
    return frame.adjusted(0, 52, 0, 0);
}

void paintWallpaper(QPainter& painter) {
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(22, 62, 96));
    sky.setColorAt(0.55, QColor(64, 48, 112));
    sky.setColorAt(1, QColor(160, 72, 120));
    painter.fillRect(0, 0, width, height, sky);
    // The glow fades to alpha 0 at its radius of 1400, and a gradient continues its last colour
    // beyond that, so filling the whole screen leaves the far corners unchanged.
    QRadialGradient glow(2900, 1500, 1400);
    glow.setColorAt(0, QColor(255, 200, 140, 110));
    glow.setColorAt(1, QColor(255, 200, 140, 0));
    painter.fillRect(0, 0, width, height, glow);
}

void paintTopPanel(QPainter& painter) {
    painter.fillRect(0, 0, width, 46, QColor(24, 24, 28, 235));
    painter.setPen(QColor(236, 236, 240));
    painter.setFont(font("Nimbus Sans", 22, QFont::Bold));
    painter.drawText(QRect(24, 0, 400, 46), Qt::AlignVCenter, QStringLiteral("Activities   Editor"));
    painter.setFont(font("Nimbus Sans", 22));
    painter.drawText(QRect(0, 0, width, 46), Qt::AlignCenter, QStringLiteral("Thu 14 March  09:41"));
    // The box ends at width - 24, mirroring the 24-pixel margin on the left.
    painter.drawText(QRect(width - 520, 0, 496, 46), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("EN    Wi-Fi    87 %    Settings"));
}

void paintCodeEditor(QPainter& painter, const QRect& frame) {
    const QRect body = paintWindow(painter, frame, QStringLiteral("CaptureWorkflow.cpp — editor"), QColor(30, 30, 34));
    painter.fillRect(body.x(), body.y(), body.width(), 44, QColor(40, 40, 46));
    // The first tab has the same colour as the editor body and so looks like the open one.
    painter.fillRect(body.x(), body.y(), 300, 44, QColor(30, 30, 34));
    painter.setFont(font("DejaVu Sans", 18));
    painter.setPen(QColor(220, 220, 220));
    painter.drawText(QRect(body.x() + 20, body.y(), 280, 44), Qt::AlignVCenter, QStringLiteral("CaptureWorkflow.cpp"));
    painter.setPen(QColor(150, 150, 156));
    painter.drawText(QRect(body.x() + 320, body.y(), 280, 44), Qt::AlignVCenter, QStringLiteral("PngEncoder.h"));

    const QFont mono = font("DejaVu Sans Mono", 20);
    const QFont comment = font("DejaVu Sans Mono", 20, QFont::Normal, true);
    const QColor keyword(86, 156, 214), type(78, 201, 176), text(212, 212, 212), string(206, 145, 120),
        number(181, 206, 168), remark(106, 153, 85), lineNumber(110, 118, 129);
    const QStringList keywords = {QStringLiteral("if"),  QStringLiteral("return"), QStringLiteral("const"),
                                  QStringLiteral("for"), QStringLiteral("auto"),   QStringLiteral("co_await")};
    const QStringList types = {QStringLiteral("QImage"), QStringLiteral("QByteArray"), QStringLiteral("int"),
                               QStringLiteral("QString"), QStringLiteral("Task<>")};
    // All code text, indentation and trailing remarks come from this one generator, so an extra
    // draw on one line alters the lines after it.
    Sequence sequence(41);
    const int lineHeight = 30;
    const int minimapX = body.right() - 150;
    int depth = 0;
    // Lines are 30 pixels apart, starting 60 below the body's top. With the 1908-pixel body that
    // interfaceDesktop gives, this makes 62 lines.
    for (int line = 0; body.y() + 60 + line * lineHeight < body.bottom() - 10; ++line) {
        const int baseline = body.y() + 80 + line * lineHeight;
        if (line % 7 == 3)
            painter.fillRect(body.x(), baseline - 22, body.width() - 170, lineHeight, QColor(40, 40, 48));
        painter.setFont(mono);
        painter.setPen(lineNumber);
        painter.drawText(QRect(body.x(), baseline - 24, 80, lineHeight), Qt::AlignRight, QString::number(line + 1));
        // One indent level is four characters of 12 pixels, the width assumed for the 20-pixel
        // mono font throughout this function.
        int x = body.x() + 120 + depth * 48;
        const int tokens = sequence.below(9);
        // One line in nine on average is left blank, and this is the one place where the indent
        // goes back down. The continue skips the trailing remark as well.
        if (tokens == 0) {
            depth = std::max(0, depth - 1);
            continue;
        }
        // Tests where a token starts, not where it ends. The 200-pixel reserve leaves room for the
        // last one before the minimap.
        for (int t = 0; t < tokens && x < minimapX - 200; ++t) {
            QString token;
            QColor colour = text;
            // Keyword, type, string and number each get one chance in seven. The other three go to
            // plain words, a third of which are followed by an opening bracket.
            switch (sequence.below(7)) {
            case 0:
                token = keywords.at(sequence.below(int(keywords.size()))), colour = keyword;
                break;
            case 1:
                token = types.at(sequence.below(int(types.size()))), colour = type;
                break;
            case 2:
                token = QLatin1Char('"') + words(sequence, 2) + QLatin1Char('"'), colour = string;
                break;
            case 3:
                token = QString::number(sequence.below(5000)), colour = number;
                break;
            default:
                token = words(sequence, 1) + (sequence.below(3) == 0 ? QStringLiteral("(") : QString());
            }
            painter.setPen(colour);
            painter.drawText(x, baseline, token);
            painter.fillRect(minimapX + (x - body.x() - 120) / 16, body.y() + 60 + line * 4, token.size() * 12 / 16, 2,
                             colour.darker(130));
            // Advances by the token plus one space.
            x += int(token.size() + 1) * 12;
        }
        if (sequence.below(4) == 0) {
            painter.setFont(comment);
            painter.setPen(remark);
            painter.drawText(x + 24, baseline, QStringLiteral("// ") + words(sequence, 5));
        }
        depth = std::clamp(depth + (sequence.below(5) == 0 ? 1 : 0), 0, 5);
    }
}

void paintDocument(QPainter& painter, const QRect& frame) {
    const QRect body =
        paintWindow(painter, frame, QStringLiteral("Quarterly report.odt — Writer"), QColor(210, 212, 216));
    const QRect page = body.adjusted(160, 40, -160, 0);
    painter.fillRect(page.adjusted(4, 4, 4, 4), QColor(0, 0, 0, 40));
    painter.fillRect(page, Qt::white);
    // A section that starts above the page's end may run past it, as the loop checks y just once
    // per section. The clip cuts such text off 60 pixels above the page's bottom.
    painter.setClipRect(page.adjusted(0, 0, 0, -60));
    Sequence sequence(77);
    int y = page.y() + 70;
    painter.setPen(QColor(20, 20, 24));
    painter.setFont(font("Nimbus Roman", 48, QFont::Bold));
    painter.drawText(page.x() + 100, y, QStringLiteral("Quarterly report"));
    y += 40;
    const QFont bodyFonts[] = {font("DejaVu Serif", 21), font("Nimbus Roman", 24), font("URW Bookman", 20)};
    for (int section = 0; y < page.bottom() - 120; ++section) {
        painter.setPen(QColor(30, 60, 120));
        painter.setFont(font("DejaVu Sans", 28, QFont::Bold));
        painter.drawText(page.x() + 100, y + 50, QStringLiteral("%1. ").arg(section + 1) + words(sequence, 3));
        y += 70;
        painter.setPen(QColor(30, 30, 30));
        painter.setFont(bodyFonts[section % 3]);
        // The 240 pixels are the room offered. drawText reports the rectangle the text really took
        // in used, and y advances by that height, so spacing follows the font in use.
        const QRect paragraph(page.x() + 100, y, page.width() - 200, 240);
        QRect used;
        painter.drawText(paragraph, Qt::TextWordWrap | Qt::AlignJustify, words(sequence, 70), &used);
        y += used.height() + 24;
        // Every second section, beginning with the second, gets three bulleted lines: 3 * 32 + 12
        // = 108 pixels more.
        if (section % 2 == 1) {
            painter.setFont(font("DejaVu Sans", 20));
            for (int item = 0; item < 3; ++item, y += 32) {
                painter.drawEllipse(QPointF(page.x() + 130, y + 14), 4, 4);
                painter.drawText(page.x() + 150, y + 22, words(sequence, 8));
            }
            y += 12;
        }
    }
    // The painter is shared with what is drawn next, which would otherwise be cut to this page.
    painter.setClipping(false);
}

void paintFileList(QPainter& painter, const QRect& frame) {
    const QRect body = paintWindow(painter, frame, QStringLiteral("Screenshots — Files"), Qt::white);
    const QRect sidebar(body.x(), body.y(), 320, body.height());
    painter.fillRect(sidebar, QColor(242, 242, 246));
    painter.setFont(font("Nimbus Sans", 20));
    Sequence sequence(5);
    const QColor icons[] = {{66, 133, 244}, {234, 67, 53}, {251, 188, 5}, {52, 168, 83}, {155, 89, 182}};
    // Stops at twelve entries or 30 pixels above the sidebar's bottom, whichever comes first.
    for (int item = 0; item < 12 && sidebar.y() + 30 + item * 44 < sidebar.bottom() - 30; ++item) {
        const int y = sidebar.y() + 20 + item * 44;
        if (item == 2) painter.fillRect(sidebar.x() + 10, y - 4, 300, 40, QColor(210, 224, 250));
        painter.setBrush(icons[item % 5]);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(sidebar.x() + 24, y + 6, 22, 20), 4, 4);
        painter.setPen(QColor(40, 40, 44));
        painter.drawText(sidebar.x() + 60, y + 24, words(sequence, 1));
    }
    // right() is the sidebar's last column, so the list begins one pixel further on.
    const int left = sidebar.right() + 1;
    painter.fillRect(left, body.y(), body.right() - left, 40, QColor(248, 248, 250));
    painter.setFont(font("Nimbus Sans", 19, QFont::Bold));
    painter.setPen(QColor(90, 90, 96));
    const int columns[] = {left + 70, left + 800, left + 1000};
    painter.drawText(columns[0], body.y() + 28, QStringLiteral("Name"));
    painter.drawText(columns[1], body.y() + 28, QStringLiteral("Size"));
    painter.drawText(columns[2], body.y() + 28, QStringLiteral("Modified"));
    painter.setFont(font("Nimbus Sans", 19));
    // The row's lower edge is tested, and 70 pixels are kept free for the progress bar and button.
    // A body 588 pixels high holds 12 rows.
    for (int row = 0; body.y() + 40 + (row + 1) * 38 < body.bottom() - 70; ++row) {
        const int y = body.y() + 40 + row * 38;
        if (row % 2) painter.fillRect(left, y, body.right() - left, 38, QColor(246, 247, 250));
        painter.setPen(QColor(120, 120, 128));
        // Without this the checkbox would be filled with the last sidebar icon's colour.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(left + 24, y + 10, 18, 18);
        painter.setPen(QColor(30, 30, 34));
        // The row number is padded to three digits: row 7 gives "Screenshot 2023-007.png", as 7 %
        // 3 = 1.
        painter.drawText(columns[0], y + 26,
                         QStringLiteral("Screenshot %1-%2.png").arg(2024 - row % 3).arg(row, 3, 10, QLatin1Char('0')));
        painter.drawText(columns[1], y + 26,
                         QStringLiteral("%1.%2 MB").arg(1 + sequence.below(9)).arg(sequence.below(10)));
        // Computed from the row alone, with no draw from the sequence: row 7 gives "8 March,
        // 15:49", as 7 * 7 = 49.
        painter.drawText(columns[2], y + 26,
                         QStringLiteral("%1 March, %2:%3")
                             .arg(1 + row % 28)
                             .arg(8 + row % 10)
                             .arg(row * 7 % 60, 2, 10, QLatin1Char('0')));
    }
    // Gradient points are in painter coordinates, not relative to the filled bar. The fill covers
    // two thirds of the track, so it ends before the gradient reaches its final green.
    QLinearGradient progress(left + 40, 0, body.right() - 300, 0);
    progress.setColorAt(0, QColor(66, 133, 244));
    progress.setColorAt(1, QColor(52, 168, 83));
    painter.fillRect(left + 40, body.bottom() - 44, body.right() - left - 380, 14, QColor(225, 225, 230));
    painter.fillRect(left + 40, body.bottom() - 44, (body.right() - left - 380) * 2 / 3, 14, progress);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(66, 133, 244));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(body.right() - 300, body.bottom() - 60, 260, 46), 10, 10);
    painter.setPen(Qt::white);
    painter.setFont(font("DejaVu Sans", 20, QFont::DemiBold));
    painter.drawText(QRect(body.right() - 300, body.bottom() - 60, 260, 46), Qt::AlignCenter,
                     QStringLiteral("Export all"));
}

} // namespace

QImage generatedFrame() {
    QImage image = blankImage(QColor(236, 236, 238));
    QPainter painter(&image);

    QLinearGradient gradient(0, 0, width, 400);
    gradient.setColorAt(0, QColor(30, 60, 140));
    gradient.setColorAt(1, QColor(200, 90, 160));
    painter.fillRect(0, 0, width, 400, gradient);

    // The second window ends at y 1380, which leaves the area below it free for the grainy field
    // at 1420 to 2119.
    const QRect windows[] = {{80, 480, 1800, 1560}, {1960, 480, 1800, 900}};
    painter.setFont(font("DejaVu Sans", 22));
    for (const QRect& window : windows) {
        painter.fillRect(window, Qt::white);
        painter.fillRect(window.x(), window.y(), window.width(), 56, QColor(218, 218, 222));
        painter.setPen(QColor(40, 40, 44));
        // The last baseline stays above the window's bottom: 49 lines in the tall window and 27 in
        // the short one.
        for (int line = 0; line * 30 + 90 < window.height(); ++line)
            painter.drawText(window.x() + 30, window.y() + 90 + line * 30,
                             QStringLiteral("%1  The quick brown fox jumps over the lazy dog; total = %2 ms, status OK")
                                 .arg(line, 4)
                                 .arg(line * 37 % 1000));
    }
    // The painter has to finish before the loop below writes to the pixel rows directly.
    painter.end();

    quint32 seed = 12345;
    for (int y = 1420; y < 2120; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 1960; x < 3760; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the grain is -8 to 7, shared by the three
            // channels.
            const int grain = int(seed >> 28) - 8;
            const int r = std::clamp((x - 1960) * 255 / 1800 + grain, 0, 255);
            const int g = std::clamp((y - 1420) * 255 / 700 + grain, 0, 255);
            // The exclusive or of x and y makes a tile pattern that repeats every 64 pixels,
            // between 128 and 191 before the grain. Red and green are smooth ramps across and down
            // the field.
            const int b = std::clamp(128 + ((x ^ y) & 63) + grain, 0, 255);
            row[x] = qRgb(r, g, b);
        }
    }
    return image;
}

// The layers go from back to front. The opaque wallpaper replaces the black fill, and the top
// panel comes last.
QImage interfaceDesktop() {
    QImage image = blankImage(Qt::black);
    QPainter painter(&image);
    paintWallpaper(painter);
    paintCodeEditor(painter, QRect(120, 120, 1800, 1960));
    paintDocument(painter, QRect(2000, 120, 1720, 1260));
    paintFileList(painter, QRect(2000, 1460, 1720, 640));
    paintTopPanel(painter);
    // Painting is ended explicitly so that the image is not still being painted on when it is
    // returned.
    painter.end();
    return image;
}

QImage photoDesktop() {
    QImage image = blankImage(Qt::black);
    paintPhoto(image, image.rect(), 2024, qRgb(38, 92, 168), qRgb(170, 200, 228), qRgb(36, 58, 28), qRgb(150, 160, 96));
    const QRect browser(1100, 260, 2200, 1500);
    QPainter painter(&image);
    const QRect body = paintWindow(painter, browser, QStringLiteral("Coastal walks — Browser"), Qt::white);
    // paintPhoto writes raw rows, so the painter is closed around it. It must run after
    // paintWindow, whose white body would otherwise cover the picture.
    painter.end();
    const QRect picture(body.x() + 80, body.y() + 170, body.width() - 160, 900);
    paintPhoto(image, picture, 99, qRgb(250, 170, 90), qRgb(250, 220, 180), qRgb(20, 40, 60), qRgb(60, 110, 150));
    // begin() resets the painter to its defaults, so the pen, fonts and antialiasing have to be
    // set again from here on.
    painter.begin(&image);
    painter.setPen(QColor(20, 20, 24));
    painter.setFont(font("Nimbus Roman", 52, QFont::Bold));
    painter.drawText(body.x() + 80, body.y() + 120, QStringLiteral("Coastal walks at dusk"));
    painter.setFont(font("DejaVu Serif", 22));
    Sequence sequence(3);
    // The caption fills what is left under the picture, from 30 pixels below it to about 10 above
    // the window's bottom.
    painter.drawText(QRect(picture.x(), picture.bottom() + 30, picture.width(), body.bottom() - picture.bottom() - 40),
                     Qt::TextWordWrap, words(sequence, 90));

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 70));
    painter.drawRoundedRect(QRectF(1320, 1960, 1200, 150), 36, 36);
    const std::array<QColor, 8> dock = {QColor(66, 133, 244), QColor(234, 67, 53),  QColor(251, 188, 5),
                                        QColor(52, 168, 83),  QColor(155, 89, 182), QColor(40, 40, 44),
                                        QColor(255, 120, 40), QColor(0, 160, 200)};
    for (size_t i = 0; i < dock.size(); ++i) {
        // The shine runs from y 1985 to 2085, exactly the icons' height, so moving the icons means
        // moving these points too.
        QLinearGradient shine(0, 1985, 0, 2085);
        shine.setColorAt(0, dock[i].lighter(130));
        shine.setColorAt(1, dock[i]);
        painter.setBrush(shine);
        // Icons are 100 wide and 144 apart. The eighth starts at 1360 + 7 * 144 = 2368 and ends at
        // 2468, inside the dock's right edge at 2520.
        painter.drawRoundedRect(QRectF(1360 + double(i) * 144, 1985, 100, 100), 22, 22);
    }
    paintTopPanel(painter);
    painter.end();
    return image;
}

} // namespace CodecBenchImages
