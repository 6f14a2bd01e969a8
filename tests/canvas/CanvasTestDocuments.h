/*
 * Declares factories whose defaults let a test spell out just the geometry it cares about.
 * Annotations are returned by value and belong to no document until a test adds them, while
 * blank() returns a shared document that the test and a canvas can both hold.
 */
#pragma once

#include "document/CaptureDocument.h"

#include <QColor>

#include <memory>

// Documents and annotations the canvas tests share.
namespace CanvasTestDocuments {

std::shared_ptr<CaptureDocument> blank(int width = 400, int height = 300, const QColor& colour = Qt::white);

Arrow arrow(QPointF start, QPointF end, double width = 5);
TextAnnotation text(QPointF position, const QString& characters = QStringLiteral("Note"), double fontSize = 20,
                    double width = 120);
ShapeAnnotation shape(ShapeAnnotation::Kind kind, QPointF start, QPointF end, double width = 5);
ShapeAnnotation spotlight(QPointF start, QPointF end, double opacity = 0.65);
CounterAnnotation counter(QPointF centre, int number = 1, double diameter = 48);
MarkupAnnotation highlight(QPointF first, QPointF last);
MarkupAnnotation freehand(QList<QPointF> points, double width = 5);

} // namespace CanvasTestDocuments
