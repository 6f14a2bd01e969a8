/*
 * Drives area selection sessions over three made-up displays with events it builds itself. Input
 * takes two routes: mouse and key events sent straight to an overlay view make or abandon the
 * selection, while monitored events given to the session steer the guides and can also cancel.
 * Some checks send a click both ways, the monitored one first. Each check that looks at overlays
 * records them before any input, because finishing empties the session's window list while the
 * closed windows still have to be examined. Results are read from the finish callback and from the
 * pointer positions the guides hold.
 */
#include "selftest/AreaSelectionChecks.h"

#include "capture/AreaSelectionSession.h"
#include "capture/SelectionGuidesView.h"
#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "document/Geometry.h"
#include "platform/ScreenChanges.h"
#include "selftest/SelfTests.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <cmath>

namespace SelfTests {
namespace {

using Session = AreaSelectionSession;
using Type = MonitoredEvent::Type;

constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers option = Qt::AltModifier;
constexpr Qt::KeyboardModifiers shiftOption = Qt::ShiftModifier | Qt::AltModifier;

QImage filled(int width, int height, QColor colour) {
    // Tagged as sRGB, so srgbPixel can read the image without converting it.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(colour);
    return image;
}

// Red at scale 1 on the origin, green at scale 2 to its left, blue at scale 2
// above it.
std::vector<Session::Surface> threeDisplays() {
    // Frames are in points and images in pixels: the green display is 100 by 200 points but 200 by
    // 400 pixels. The differing scales and the negative origin make a mix-up of units or displays
    // show as a wrong rectangle, and the colours tell the images apart.
    return {
        {QRectF(0, 0, 200, 100), filled(200, 100, QColor::fromRgbF(1, 0, 0, 1))},
        {QRectF(-100, 0, 100, 200), filled(200, 400, QColor::fromRgbF(0, 1, 0, 1))},
        {QRectF(0, 100, 150, 100), filled(300, 200, QColor::fromRgbF(0, 0, 1, 1))},
    };
}

// What a session's views and windows were, kept across its end.
struct Overlays {
    // Shared ownership keeps the windows alive after the session lets go of them. The views are
    // held weakly and turn null when deleted, so looking at them after the end is possible without
    // prolonging their life.
    std::vector<std::shared_ptr<SelectionWindow>> windows;
    std::vector<QPointer<SelectionView>> views;

    explicit Overlays(const Session& session) : windows(session.windows()) {
        for (const auto& window : windows)
            views.emplace_back(window->contentView());
    }

    // Dereferences without a test, so it may be called only while the view exists; guides() below
    // can also be asked after the end.
    SelectionView& view(size_t i) const { return *views[i]; }
    SelectionWindow& window(size_t i) const { return *windows[i]; }

    // A view that is gone counts as showing no guides.
    std::optional<QPointF> guides(size_t i) const { return views[i] ? views[i]->guides().pointer() : std::nullopt; }
    bool guidesAt(size_t i, QPointF p) const { return guides(i) && samePoint(*guides(i), p); }
    // Tests the other displays and says nothing about the one named; callers check that one with
    // guidesAt.
    bool guidesOnlyOn(size_t shown) const {
        for (size_t i = 0; i < views.size(); ++i)
            if (i != shown && guides(i)) return false;
        return true;
    }
    // The size matches no index, so no display is excepted.
    bool noGuides() const { return guidesOnlyOn(views.size()); }
    bool allVisible() const {
        return std::all_of(windows.begin(), windows.end(), [](const auto& w) { return w->isVisible(); });
    }
    // Closed means hidden and without a content view; a window that was merely hidden does not
    // pass.
    bool allClosed() const {
        return std::none_of(windows.begin(), windows.end(),
                            [](const auto& w) { return w->isVisible() || w->contentView(); });
    }

    QPointF toScreen(size_t i, QPointF viewPoint) const { return window(i).toScreen(viewPoint); }
};

// Sends a left-button event straight to an overlay view, as its window would.
void sendMouse(SelectionView& view, QEvent::Type type, QPointF point, Qt::KeyboardModifiers modifiers) {
    // In Qt, button is what changed and buttons is what is held afterwards. A move therefore has
    // no button of its own but still holds the left one, which makes it a drag, and a release
    // holds none.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, view.mapToGlobal(point), button, held, modifiers);
    // Delivery is synchronous: when this returns the view has handled the event and may already
    // have finished the session.
    QCoreApplication::sendEvent(&view, &event);
}

void press(SelectionView& view, QPointF point, Qt::KeyboardModifiers modifiers = none) {
    sendMouse(view, QEvent::MouseButtonPress, point, modifiers);
}

void release(SelectionView& view, QPointF point, Qt::KeyboardModifiers modifiers = none) {
    sendMouse(view, QEvent::MouseButtonRelease, point, modifiers);
}

void sendEscape(SelectionView& view) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    QCoreApplication::sendEvent(&view, &event);
}

MonitoredEvent mouseEvent(Type type, const Overlays& overlays, size_t display, QPointF viewPoint,
                          Qt::KeyboardModifiers modifiers) {
    MonitoredEvent event;
    event.type = type;
    // Checks speak in view points, but a monitored event carries screen coordinates, so the point
    // is converted through the window of the display it is meant for.
    event.location = overlays.toScreen(display, viewPoint);
    event.modifierFlags = modifiers;
    event.window = &overlays.window(display);
    return event;
}

// Location and window keep their defaults, since a change of modifiers is given no point here. The
// session has to find the pointer by other means.
MonitoredEvent flagsChanged(Qt::KeyboardModifiers modifiers, int keyCode) {
    MonitoredEvent event;
    event.type = Type::flagsChanged;
    event.modifierFlags = modifiers;
    event.keyCode = keyCode;
    return event;
}

MonitoredEvent escapeKey(Qt::KeyboardModifiers modifiers) {
    MonitoredEvent event;
    event.type = Type::keyDown;
    event.modifierFlags = modifiers;
    event.keyCode = Qt::Key_Escape;
    event.characters = QStringLiteral("\x1b");
    return event;
}

// An empty optional, which is how the session reports a consumed event, equals nothing.
bool sameEvent(const std::optional<MonitoredEvent>& a, const MonitoredEvent& b) {
    return a && a->type == b.type && samePoint(a->location, b.location) && a->modifierFlags == b.modifierFlags &&
           a->window == b.window && a->keyCode == b.keyCode && a->characters == b.characters;
}

QColor srgbPixel(const QImage& image, int x, int y) {
    // An image without a valid colour space is read as it stands; one in another space is
    // converted first, so the components can be compared.
    const QImage srgb = image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb)
                            ? image.convertedToColorSpace(QColorSpace(QColorSpace::SRgb))
                            : image;
    return srgb.pixelColor(x, y).toRgb();
}

// A fractional rectangle grows outwards to whole pixels; one with whole numbers stays as it is.
QImage crop(const QImage& image, const QRectF& pixels) { return image.copy(pixels.toAlignedRect()); }

// A finish callback counting the ends without a selection.
Session::FinishCallback countingCancels(int& cancels) {
    // The counter is held by reference and must outlive the session, so callers declare it first.
    // The same goes for the result in recording.
    return [&cancels](std::optional<Session::Selection> selection) {
        if (!selection) ++cancels;
    };
}

// A finish callback keeping the last result.
Session::FinishCallback recording(std::optional<Session::Selection>& result) {
    // An end without a selection stores an empty optional, so a cancelled session cannot be
    // mistaken for a completed one.
    return [&result](std::optional<Session::Selection> selection) { result = selection; };
}

void checkGestures(const std::vector<Session::Surface>& displays) {
    for (size_t i = 0; i < 3; ++i) {
        // The scale of each display in threeDisplays. The drag from 10,15 to 40,55 covers 30 by 40
        // points: at scale 1 the pixels are the same, at scale 2 they start at 20,30 and measure
        // 60 by 80.
        const double s = i == 0 ? 1 : 2;
        int calls = 0;
        std::optional<Session::Selection> result;
        Session session(
            displays, [] {},
            [&](std::optional<Session::Selection> selection) {
                ++calls;
                result = selection;
            });
        const Overlays overlays(session);
        expect([&] { return session.windows().size() == 3; },
               QStringLiteral("Area selection did not create an overlay for every display"));
        expect([&] { return overlays.view(i).acceptsFirstMouse(); },
               QStringLiteral("Inactive display consumes the first selection click"));
        // Copied now, because the view may be gone by the time it is called. It plays a
        // neighbouring display reporting after the session has ended; neither it nor the later
        // cancel() may raise calls above 1.
        const auto stale = overlays.view((i + 1) % 3).onFinish;
        press(overlays.view(i), {10, 15});
        release(overlays.view(i), {40, 55});
        expect([&] { return result && result->surfaceIndex == qint64(i); },
               QStringLiteral("Gesture on another display selected the initiating display"));
        expect([&] { return sameRect(result->pixels, QRectF(10 * s, 15 * s, 30 * s, 40 * s)); },
               QStringLiteral("Mixed-scale or negative-origin selection produced incorrect pixels"));
        expect([&] { return session.isFinished() && session.windows().empty() && overlays.allClosed(); },
               QStringLiteral("Selection left other display overlays or snapshots alive"));
        if (stale) stale(QRectF(1, 1, 2, 2));
        session.cancel();
        expect([&] { return calls == 1; }, QStringLiteral("A stale display callback completed the capture twice"));
        const QColor colour = srgbPixel(crop(displays[i].image, result->pixels), 0, 0);
        const double component = i == 0 ? colour.redF() : i == 1 ? colour.greenF() : colour.blueF();
        expect([&] { return component > 0.9; }, QStringLiteral("Crop came from the wrong display image"));
    }
    for (size_t i = 0; i < 3; ++i) {
        int calls = 0;
        bool selected = false;
        Session session(
            displays, [] {},
            [&](std::optional<Session::Selection> selection) {
                ++calls;
                selected = selection.has_value();
            });
        const Overlays overlays(session);
        // The button is still down when Escape arrives, so a half-made drag has to be dropped and
        // reported as one end without a selection.
        press(overlays.view(i), {10, 10});
        sendEscape(overlays.view(i));
        expect([&] { return calls == 1 && !selected && session.windows().empty(); },
               QStringLiteral("Escape on one display did not cancel all selectors"));
    }
}

void checkScreenChange(const std::vector<Session::Surface>& displays) {
    int cancels = 0;
    Session session(
        displays, [] {}, countingCancels(cancels));
    const Overlays overlays(session);
    // Shows the overlays. The gesture checks do without this, since an event sent straight to a
    // view reaches it even while hidden.
    session.present(none, {10, 10});
    expect([&] { return overlays.allVisible(); }, QStringLiteral("Not all display overlays were presented"));
    // The result is tested directly afterwards, so the session has to cancel within this call and
    // not on a later turn of the event loop.
    ScreenChanges::shared().post();
    expect([&] { return cancels == 1 && session.windows().empty() && overlays.allClosed(); },
           QStringLiteral("Display reconfiguration left an active selection or stranded overlay"));
    // A subscription that outlived the session would show here as a second cancel.
    ScreenChanges::shared().post();
    expect([&] { return cancels == 1; }, QStringLiteral("Display observer survived session cancellation"));
}

void checkClipAndEmptyClick(const std::vector<Session::Surface>& displays) {
    std::optional<QRectF> pixels;
    Session clipped(
        displays, [] {},
        [&](std::optional<Session::Selection> selection) {
            if (selection) pixels = selection->pixels;
        });
    const Overlays clippedOverlays(clipped);
    press(clippedOverlays.view(1), {50, 50});
    // The end lies outside display 1, which is 100 by 200 points, and is pulled back to 100,200.
    // From 50,50 that leaves 50 by 150 points, or at scale 2 a rectangle at 100,100 of 100 by 300
    // pixels.
    release(clippedOverlays.view(1), {180, 300});
    expect([&] { return pixels && sameRect(*pixels, QRectF(100, 100, 100, 300)); },
           QStringLiteral("Selection outside the starting monitor escaped image bounds"));

    int cancels = 0;
    Session click(
        displays, [] {}, countingCancels(cancels));
    const Overlays clickOverlays(click);
    press(clickOverlays.view(0), {4, 4});
    // Released where it was pressed, so the rectangle is empty. This must end the session as a
    // cancel, with no selection passed on.
    release(clickOverlays.view(0), {4, 4});
    expect([&] { return cancels == 1 && click.windows().empty(); },
           QStringLiteral("Empty click left other monitors dimmed"));
}

void checkShortcutShift(const std::vector<Session::Surface>& displays) {
    // Both sets stand for a shortcut whose keys are still down when the overlays appear. That
    // Shift press must not bring up guides; one made after a release must.
    for (const Qt::KeyboardModifiers held : {shift, shiftOption}) {
        std::optional<Session::Selection> result;
        int guideUses = 0;
        Session session(
            displays, [] {}, recording(result));
        session.onGuidesUsed = [&] { ++guideUses; };
        const Overlays overlays(session);
        session.present(held, {10, 10});
        expect([&] { return overlays.noGuides() && guideUses == 0; },
               QStringLiteral("Held shortcut Shift flashed guides at presentation"));
        // Still the first Shift press: neither a move to display 1 nor an Alt event that leaves
        // Shift in the flags may count as a new one.
        session.handleMonitoredEvent(mouseEvent(Type::mouseMoved, overlays, 1, {25, 35}, shift));
        session.handleMonitoredEvent(flagsChanged(shift, Qt::Key_Alt));
        expect([&] { return overlays.noGuides() && guideUses == 0; },
               QStringLiteral("Moving displays or releasing Alt rearmed held shortcut Shift"));
        // The flags no longer hold Shift. This release arms the guides but shows nothing yet.
        session.handleMonitoredEvent(flagsChanged(option, Qt::Key_Shift));
        expect([&] { return overlays.noGuides() && guideUses == 0; },
               QStringLiteral("Initial Shift release displayed guides"));
        // No key event is needed: a move that carries Shift is enough to show the guides, and here
        // their use is counted for the first time.
        session.handleMonitoredEvent(mouseEvent(Type::mouseMoved, overlays, 1, {25, 35}, shiftOption));
        expect(
            [&] {
                return overlays.guidesAt(1, {25, 35}) && guideUses == 1;
            },
            QStringLiteral("Fresh Shift after shortcut release did not immediately enable guides"));
        // The guides pass from display 1 to display 0 within one session, so the count stays at 1.
        session.handleMonitoredEvent(mouseEvent(Type::mouseMoved, overlays, 0, {20, 30}, shift));
        expect(
            [&] {
                return overlays.guidesAt(0, {20, 30}) && !overlays.guides(1) && guideUses == 1;
            },
            QStringLiteral("Rearmed guides failed to follow displays or counted use twice"));
        // Shift must not force a square: 10,15 to 40,55 stays 30 by 40, and at scale 1 the pixels
        // equal the points.
        press(overlays.view(0), {10, 15}, shift);
        release(overlays.view(0), {40, 55}, shift);
        expect(
            [&] {
                return result && sameRect(result->pixels, QRectF(10, 15, 30, 40)) && session.isFinished() &&
                       overlays.noGuides();
            },
            QStringLiteral("Shortcut guide suppression changed capture geometry or cleanup"));
    }

    std::optional<Session::Selection> result;
    Session session(
        displays, [] {}, recording(result));
    const Overlays overlays(session);
    // Here Shift stays down from the start to the end of the capture. The suppressed guides must
    // not hold back the selection.
    session.present(shiftOption, {10, 10});
    // Each step goes to the session first and then to the view, so the guide logic and the gesture
    // both see it.
    session.handleMonitoredEvent(mouseEvent(Type::leftMouseDown, overlays, 0, {10, 15}, shiftOption));
    press(overlays.view(0), {10, 15}, shiftOption);
    session.handleMonitoredEvent(mouseEvent(Type::leftMouseUp, overlays, 0, {40, 55}, shiftOption));
    release(overlays.view(0), {40, 55}, shiftOption);
    expect(
        [&] {
            return result && sameRect(result->pixels, QRectF(10, 15, 30, 40)) && session.isFinished() &&
                   !overlays.guides(0);
        },
        QStringLiteral("Capture waited for shortcut Shift release or left guides visible"));

    Session optionHeld(
        displays, [] {}, [](std::optional<Session::Selection>) {});
    const Overlays optionOverlays(optionHeld);
    // Alt alone is held at the start, so there is no Shift press to wait out and the first event
    // with Shift shows the guides at once.
    optionHeld.present(option, {10, 10});
    optionHeld.handleMonitoredEvent(mouseEvent(Type::mouseMoved, optionOverlays, 0, {20, 30}, shift));
    expect(
        [&] {
            return optionOverlays.guidesAt(0, {20, 30});
        },
        QStringLiteral("Starting without Shift delayed the first deliberate guide press"));
    optionHeld.cancel();
}

void checkGuidesAcrossDisplays(const std::vector<Session::Surface>& displays) {
    std::optional<Session::Selection> result;
    // The session is not presented, so no modifiers held at the start are on record and the first
    // Shift counts.
    Session session(
        displays, [] {}, recording(result));
    const Overlays overlays(session);
    for (size_t j = 0; j < 3; ++j) {
        const MonitoredEvent move = mouseEvent(Type::mouseMoved, overlays, j, {30, 40}, shift);
        // The event has to come back with its fields unchanged so that it can go on to the view.
        expect([&] { return sameEvent(session.handleMonitoredEvent(move), move); },
               QStringLiteral("Guides consumed a selection mouse event"));
        // The point went in as 30,40 in the view and was turned into screen coordinates. It must
        // come back as 30,40 whatever the display's origin and scale.
        expect(
            [&] {
                return overlays.guidesAt(j, {30, 40});
            },
            QStringLiteral("Guide coordinates changed across display origins/scales"));
        expect([&] { return overlays.guidesOnlyOn(j); }, QStringLiteral("Guides remained on the previous monitor"));
        // childAt names the child that a mouse event at this point would go to. If that were the
        // guides view, the drag would not reach the selection view beneath it.
        expect([&] { return overlays.view(j).childAt(QPoint(30, 40)) != &overlays.view(j).guides(); },
               QStringLiteral("Guide overlay blocked the selection gesture"));
    }
    // The pointer still rests on display 2, so the change of flags alone has to clear its guides.
    session.handleMonitoredEvent(flagsChanged(none, Qt::Key_Shift));
    expect([&] { return overlays.noGuides(); }, QStringLiteral("Releasing Shift without moving left guides visible"));
    session.handleMonitoredEvent(mouseEvent(Type::mouseMoved, overlays, 0, {20, 30}, option));
    expect([&] { return overlays.noGuides(); }, QStringLiteral("A different modifier displayed Shift guides"));
    session.handleMonitoredEvent(mouseEvent(Type::mouseMoved, overlays, 0, {20, 30}, shiftOption));
    expect([&] { return overlays.guides(0).has_value(); },
           QStringLiteral("Shift combined with another modifier failed to display guides"));
    // No display contains this point, so there is no overlay to move the guides to and the old
    // ones must go.
    session.updateGuides(shift, {10000, 10000});
    expect([&] { return overlays.noGuides(); }, QStringLiteral("Pointer outside all displays left guides behind"));

    press(overlays.view(0), {10, 15}, shift);
    // A drag that started on display 0 and went on over display 1: its events
    // still go to display 0's window.
    const QPointF overDisplay1 = overlays.toScreen(1, {25, 35});
    // Built by hand because mouseEvent takes window and location from the same display, and here
    // they differ: guides must follow the location.
    MonitoredEvent drag;
    drag.type = Type::leftMouseDragged;
    drag.location = overDisplay1;
    drag.modifierFlags = shift;
    drag.window = &overlays.window(0);
    session.handleMonitoredEvent(drag);
    // Seen from display 0 the point lies beyond the left edge, at x -75, so its view gets a drag
    // outside its own bounds while the guides are on display 1.
    sendMouse(overlays.view(0), QEvent::MouseMove, overlays.window(0).fromScreen(overDisplay1), shift);
    expect(
        [&] {
            return !overlays.guides(0) && overlays.guidesAt(1, {25, 35});
        },
        QStringLiteral("Drag retained guides on the starting monitor"));
    // The drag comes back to display 0 before it ends. Only its two ends count: 10,15 to 60,45
    // gives 50 by 30, neither squared by Shift nor changed by the detour.
    session.handleMonitoredEvent(mouseEvent(Type::leftMouseUp, overlays, 0, {60, 45}, shift));
    release(overlays.view(0), {60, 45}, shift);
    expect([&] { return result && result->surfaceIndex == 0 && sameRect(result->pixels, QRectF(10, 15, 50, 30)); },
           QStringLiteral("Shift guides changed the selection to a square or another display"));
    expect([&] { return overlays.noGuides() && session.windows().empty(); },
           QStringLiteral("Completed capture retained guide state"));
    // The display is filled with one colour, so its corner pixel can stand for all the others. The
    // small tolerance leaves room for rounding.
    expect(
        [&] {
            const QImage& snapshot = displays[0].image;
            const QImage cropped = crop(snapshot, result->pixels);
            const QColor reference = srgbPixel(snapshot, 0, 0);
            for (int y = 0; y < cropped.height(); ++y) {
                for (int x = 0; x < cropped.width(); ++x) {
                    const QColor c = srgbPixel(cropped, x, y);
                    if (std::abs(c.redF() - reference.redF()) > 0.001 ||
                        std::abs(c.greenF() - reference.greenF()) > 0.001 ||
                        std::abs(c.blueF() - reference.blueF()) > 0.001)
                        return false;
                }
            }
            // A null crop has no pixels and would pass the loops untested, so it is refused here.
            return !cropped.isNull();
        },
        QStringLiteral("Alignment guides appeared in captured pixels"));
}

void checkStationaryShift(const std::vector<Session::Surface>& displays) {
    const QPointF pointer = Session::currentMouseLocation();
    // The Shift event below carries no position, so the session has to ask for the real pointer.
    // The display is laid 50 points to each side of where the pointer is now, which puts it inside
    // on any desktop as long as the mouse stays near during the check.
    const std::vector<Session::Surface> one{{QRectF(pointer - QPointF(50, 50), QSizeF(100, 100)), displays[0].image}};
    Session session(
        one, [] {}, [](std::optional<Session::Selection>) {});
    const Overlays overlays(session);
    const MonitoredEvent shiftDown = flagsChanged(shift, Qt::Key_Shift);
    session.handleMonitoredEvent(shiftDown);
    expect([&] { return overlays.guides(0).has_value(); },
           QStringLiteral("Pressing Shift at a stationary pointer did not display guides"));
    // The order matters: the call handles Escape first, and the tests after it look at the state
    // it left. An empty return means the event was consumed.
    expect(
        [&] { return !session.handleMonitoredEvent(escapeKey(shift)) && session.isFinished() && overlays.noGuides(); },
        QStringLiteral("Escape did not consume the event and clear guides"));
    // The event that showed the guides before is repeated after the end, when it must have no
    // effect.
    session.handleMonitoredEvent(shiftDown);
    expect([&] { return overlays.noGuides(); }, QStringLiteral("Late modifier event revived a finished session"));
}

} // namespace

void checkAreaSelection() {
    // The checks build their own sessions from these surfaces, so no session is carried from one
    // check to the next.
    const std::vector<Session::Surface> displays = threeDisplays();
    checkGestures(displays);
    checkScreenChange(displays);
    checkClipAndEmptyClick(displays);
    checkShortcutShift(displays);
    checkGuidesAcrossDisplays(displays);
    checkStationaryShift(displays);
}

} // namespace SelfTests
