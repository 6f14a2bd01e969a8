#pragma once

#include "platform/FocusService.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// One application's accessibility elements as a reader walks them. Every
// question is answered or not (nothing), never thrown; elements are the
// same when bus name and object path agree. Role names are the reader's:
// "AXTable", "AXOutline", "AXScrollArea", "AXWindow", "AXApplication",
// "AXColumn", else the accessibility bus's own name of the role. Over AT-SPI
// this is platform/AtspiTree; tests walk trees held in memory.
class AccessibilityTree {
public:
    // What an element says of being seen: visible (not hidden by its
    // application) and showing (on screen, its ancestors shown too).
    struct Visibility {
        bool visible = true;
        bool showing = true;
    };

    virtual ~AccessibilityTree() = default;

    // Whether elements can be read at all.
    virtual bool isTrusted() = 0;
    // How long each later question may wait for the application, in milliseconds.
    virtual void setTimeout(int milliseconds) = 0;
    // How many screen pixels one unit of the application's coordinates
    // spans from now on: toolkits scaled as a whole (GDK_SCALE,
    // QT_SCALE_FACTOR) report their own units, not pixels. 1 until set.
    virtual void setScale(double pixelsPerUnit) = 0;

    // The application's top-level elements, in its order: its windows, and
    // whatever else a toolkit puts there (Qt gives a plain widget window the
    // role "filler"); none when it is not found or does not answer.
    virtual QList<AccessibleElement> windows() = 0;
    virtual std::optional<QString> role(const AccessibleElement& element) = 0;
    // "AXStandardWindow" for an application's standard window; else empty.
    virtual QString subrole(const AccessibleElement& element) = 0;
    // In global screen points, origin at the top left, y down.
    virtual std::optional<QRectF> frame(const AccessibleElement& element) = 0;
    virtual std::optional<bool> isMinimised(const AccessibleElement& element) = 0;
    virtual std::optional<Visibility> visibility(const AccessibleElement& element) = 0;
    // Where a table's or outline's column headers are.
    virtual std::optional<QRectF> headerFrame(const AccessibleElement& element) = 0;
    virtual std::optional<int> rowCount(const AccessibleElement& element) = 0;
    virtual std::optional<int> columnCount(const AccessibleElement& element) = 0;
    // Asked again at the next call when the application gave no answer in time.
    virtual std::optional<int> childCount(const AccessibleElement& element) = 0;
    // The first count children, in the application's order.
    virtual std::optional<QList<AccessibleElement>> children(const AccessibleElement& element, int count) = 0;
};
