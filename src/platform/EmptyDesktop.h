#pragma once

#include "platform/CaptureProvider.h"

// A desktop with nothing on it: for delegates that never capture (the
// self-test's editor checks, tests), whatever display there is.
class EmptyDesktop : public CaptureProvider {
public:
    void prepare() const override {}
    ShareableContent shareableContent(ContentQuery) const override { return {}; }
    std::optional<quint32> displayNumber(const QScreen&) const override { return std::nullopt; }
    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    QImage captureArea(const QRectF&) const override { return {}; }
    QImage captureDisplay(const ContentFilter&) const override { return {}; }
    QImage captureWindow(quint32) const override { return {}; }
    bool hasDrawn(quint32) const override { return true; }
};
