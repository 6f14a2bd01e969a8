#pragma once

#include "document/Arrow.h"
#include "document/CounterAnnotation.h"
#include "document/MarkupAnnotation.h"
#include "document/ShapeAnnotation.h"
#include "document/TextAnnotation.h"

#include <QUuid>

#include <variant>

class QPainter;

// One annotation of any kind, as the document keeps them in stacking order.
// Validity, hit tests, handles and styling are the payload's own.
struct Annotation {
    using Payload = std::variant<Arrow, TextAnnotation, MarkupAnnotation, CounterAnnotation, ShapeAnnotation>;

    Payload payload;

    QUuid id() const;
    Annotation moved(double dx, double dy) const;
    // Draws the payload; a spotlight only its border, since its dimming is a
    // pass of its own that callers run before drawing any annotation.
    void draw(QPainter& painter) const;

    // Equal when of the same kind with equal payloads; kinds never compare
    // equal to each other, whatever their ids.
    friend bool operator==(const Annotation& a, const Annotation& b) { return a.payload == b.payload; }
};
