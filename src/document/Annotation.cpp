/*
 * Forwards each call to whichever annotation kind the variant holds, so every kind must offer id,
 * moved and draw itself.
 */
#include "document/Annotation.h"

QUuid Annotation::id() const {
    return std::visit([](const auto& value) { return value.id; }, payload);
}

Annotation Annotation::moved(double dx, double dy) const {
    return std::visit([dx, dy](const auto& value) { return Annotation{value.moved(dx, dy)}; }, payload);
}

void Annotation::draw(QPainter& painter) const {
    std::visit([&painter](const auto& value) { value.draw(painter); }, payload);
}
