#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

// Our vector stand-ins for the feedback's symbols, drawn in layers so that
// they can draw themselves in and out one layer after the other. Known
// names: "checkmark.app", "checkmark.circle.fill", "camera.viewfinder",
// "viewfinder", "plus.square", "plus.circle.fill", and "N.square" and
// "N.circle.fill" for N from 0 to 50.
class SymbolGlyph {
public:
    struct Layer {
        QPainterPath path;
        // A stroked line draws along its length; a filled shape wipes in
        // from the left.
        bool stroked;
    };

    // The glyph of a name; nothing for a name we have no glyph for.
    static std::optional<SymbolGlyph> named(const QString& name);

    const std::vector<Layer>& layers() const { return m_layers; }

    // Paints the glyph fitted into box. progress 1 is fully drawn, 0 not at
    // all; in between, the layers draw in order, each in its share of it.
    void paint(QPainter& painter, const QRectF& box, const QColor& colour, double progress = 1) const;

    // The glyph alone in an image of side points at the device pixel ratio.
    QImage image(double side, double ratio, const QColor& colour) const;

    // The side of the square the layers are designed in.
    static constexpr double designSize = 20;

private:
    std::vector<Layer> m_layers;
};
