#pragma once

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// One display as the notch detection sees it. Rectangles are global screen
// points (bottom-left origin, y up).
struct NotchDisplay {
    QRectF frame;
    bool builtIn = false;
    bool active = false;
    bool asleep = false;
    // The height of the notch area at the top of the display; 0 without one.
    double topInset = 0;
    double scale = 1;
    // The menu-bar areas left and right of the notch.
    std::optional<QRectF> topLeftArea;
    std::optional<QRectF> topRightArea;
};

// The displays to look for a notch on, in the desktop's order.
using NotchProvider = std::function<std::vector<NotchDisplay>()>;

// The real displays. X11 reports no camera housing, so none of them has a
// notch and detection honestly finds nothing.
std::vector<NotchDisplay> systemNotchDisplays();
// The real displays, the primary one given a simulated notch 200 points wide
// in the middle of its top edge, 32 points deep, for previews and tests.
std::vector<NotchDisplay> simulatedNotchDisplays();

// Where the notch receipt goes on the first display with a usable notch.
struct NotchReceiptGeometry {
    // The receipt's height below the notch.
    static constexpr double bodyHeight = 48;

    // The panel's frame in global screen points, y up: as wide as the notch
    // (snapped outward to whole points), from bodyHeight below the notch's
    // lower edge to overlap above it.
    QRectF frame;
    // The receipt's two lower corners.
    double radius = 0;
    // How far the frame reaches up into the notch, so that no seam shows.
    double overlap = 0;
    // From the frame's edges to the receipt's drawn edges: what snapping the
    // frame to whole points added.
    double leftInset = 0;
    double rightInset = 0;

    // The frame narrowed by the insets: what the receipt's outline fills.
    QRectF contentRect() const;

    // The geometry for one display, or nothing when it has no usable notch.
    // Reads nothing but its arguments.
    static std::optional<NotchReceiptGeometry> compute(const QRectF& screenFrame, bool builtIn, bool active,
                                                       bool asleep, double topInset, double scale,
                                                       const std::optional<QRectF>& topLeftArea,
                                                       const std::optional<QRectF>& topRightArea);
    // The first of the provider's displays that yields a geometry.
    static std::optional<NotchReceiptGeometry> detect(const NotchProvider& provider = systemNotchDisplays);

    friend bool operator==(const NotchReceiptGeometry& a, const NotchReceiptGeometry& b);
};
