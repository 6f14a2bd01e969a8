#pragma once

#include <QImage>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <compare>

// One sampled pixel in sRGB, not premultiplied, with its coverage.
struct SampledColour {
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;
    quint8 alpha = 0;

    bool operator==(const SampledColour&) const = default;

    // "#RRGGBB" in upper case; alpha is left out.
    QString hexString() const;
    // The alpha as a whole percentage, halves away from zero.
    int alphaPercent() const;

    // The pixel containing imagePoint (image pixels, top-left origin) in sRGB:
    // converted from the image's colour space, then unpremultiplied (halves
    // away from zero, at most 255). Throws LabError "Choose a pixel inside
    // the image." for a point outside it. Runs on any thread.
    static SampledColour samplePixel(QPointF imagePoint, const QImage& image);
};

// The document state a rendered sample image belongs to.
struct ColourSampleKey {
    QUuid documentID;
    quint64 revision = 0;

    bool operator==(const ColourSampleKey&) const = default;
};
