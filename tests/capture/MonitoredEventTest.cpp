/*
 * Feeds hand-made Qt events to MonitoredEvent::fromQt and checks the value that comes back, or
 * that none does. A table of rows covers which mouse, key and other events on a window are
 * translated, and to which type. Two plain tests cover what the table leaves out: the location and
 * modifiers of a mouse event, and receivers that are not windows. The events are passed straight
 * to fromQt, so no window has to be shown and no event loop runs.
 */
#include "capture/MonitoredEvent.h"
#include "platform/ScreenSpace.h"

#include "TestSupport.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Type = MonitoredEvent::Type;

// The mouse events here have the local position (5, 6), far from this one, so a translation that
// took the local position would fail the location check.
const QPointF qtGlobal(300, 200);

// A row holds a factory rather than an event, because testing::Values copies its rows and a
// unique_ptr cannot be copied. A type of nullopt means that the event must give no value.
struct TranslationRow {
    std::string name;
    std::function<std::unique_ptr<QEvent>()> make;
    std::optional<Type> type;
    // Rows for mouse events leave these two at their defaults, which the test still compares: a
    // translated mouse event must carry key code 0 and no characters.
    int keyCode = 0;
    QString characters = {};
};

// Follows Qt's convention: button is the one that caused the event, held the state after it. A
// left press therefore lists the left button in both, a release only in button, and a move has no
// causing button at all.
std::unique_ptr<QEvent> mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
    return std::make_unique<QMouseEvent>(type, QPointF(5, 6), qtGlobal, button, held, Qt::ShiftModifier);
}

std::unique_ptr<QEvent> key(QEvent::Type type, int code, const QString& text = {}) {
    return std::make_unique<QKeyEvent>(type, code, Qt::NoModifier, text);
}

class MonitoredEventTranslation : public testing::TestWithParam<TranslationRow> {};

TEST_P(MonitoredEventTranslation, WindowEventsBecomeOneValue) {
    const TranslationRow& row = GetParam();
    QWindow window;
    const std::unique_ptr<QEvent> event = row.make();
    const std::optional<MonitoredEvent> monitored = MonitoredEvent::fromQt(&window, event.get());
    // Compared with an assertion because the checks below dereference both optionals. A row for an
    // ignored event has nothing more to compare and returns on the next line.
    ASSERT_EQ(monitored.has_value(), row.type.has_value());
    if (!monitored) return;
    EXPECT_EQ(monitored->type, *row.type);
    EXPECT_EQ(monitored->window, &window);
    EXPECT_EQ(monitored->keyCode, row.keyCode);
    EXPECT_EQ(monitored->characters, row.characters);
}

// The rows come in contrasting pairs. Two moves differ only in the held buttons: none gives
// mouseMoved, the left one leftMouseDragged. A letter counts on its press and is ignored on its
// release, while modifier and lock keys give flagsChanged for presses (Shift, Hyper, Caps Lock)
// and for releases (Alt, Num Lock) alike.
INSTANTIATE_TEST_SUITE_P(
    Table, MonitoredEventTranslation,
    testing::Values(
        TranslationRow{"left_press", [] { return mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton); },
                       Type::leftMouseDown},
        TranslationRow{"right_press_ignored",
                       [] { return mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton); }, std::nullopt},
        TranslationRow{"left_release", [] { return mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); },
                       Type::leftMouseUp},
        TranslationRow{"move", [] { return mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton); }, Type::mouseMoved},
        TranslationRow{"drag", [] { return mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton); },
                       Type::leftMouseDragged},
        TranslationRow{"enter", [] { return std::make_unique<QEnterEvent>(QPointF(1, 1), QPointF(1, 1), qtGlobal); },
                       Type::mouseEntered},
        TranslationRow{"leave", [] { return std::make_unique<QEvent>(QEvent::Leave); }, Type::mouseExited},
        TranslationRow{"escape", [] { return key(QEvent::KeyPress, Qt::Key_Escape, QStringLiteral("\x1b")); },
                       Type::keyDown, Qt::Key_Escape, QStringLiteral("\x1b")},
        TranslationRow{"letter", [] { return key(QEvent::KeyPress, Qt::Key_A, QStringLiteral("a")); }, Type::keyDown,
                       Qt::Key_A, QStringLiteral("a")},
        TranslationRow{"letter_release_ignored", [] { return key(QEvent::KeyRelease, Qt::Key_A); }, std::nullopt},
        TranslationRow{"shift_press", [] { return key(QEvent::KeyPress, Qt::Key_Shift); }, Type::flagsChanged,
                       Qt::Key_Shift},
        TranslationRow{"alt_release", [] { return key(QEvent::KeyRelease, Qt::Key_Alt); }, Type::flagsChanged,
                       Qt::Key_Alt},
        TranslationRow{"hyper_press", [] { return key(QEvent::KeyPress, Qt::Key_Hyper_L); }, Type::flagsChanged,
                       Qt::Key_Hyper_L},
        TranslationRow{"caps_lock_press", [] { return key(QEvent::KeyPress, Qt::Key_CapsLock); }, Type::flagsChanged,
                       Qt::Key_CapsLock},
        TranslationRow{"num_lock_release", [] { return key(QEvent::KeyRelease, Qt::Key_NumLock); }, Type::flagsChanged,
                       Qt::Key_NumLock},
        TranslationRow{"paint_ignored", [] { return std::make_unique<QEvent>(QEvent::UpdateRequest); }, std::nullopt}),
    TestSupport::RowName());

TEST(MonitoredEvent, MouseLocationIsInGlobalScreenPointsWithModifiers) {
    QWindow window;
    QMouseEvent event(QEvent::MouseMove, QPointF(5, 6), qtGlobal, Qt::NoButton, Qt::NoButton,
                      Qt::ShiftModifier | Qt::AltModifier);
    const std::optional<MonitoredEvent> monitored = MonitoredEvent::fromQt(&window, &event);
    ASSERT_TRUE(monitored);
    // The expected point goes through the same ScreenSpace conversion as the application uses, so
    // the check holds whatever the screen layout of the machine running it.
    EXPECT_EQ(monitored->location, ScreenSpace::current().toModel(qtGlobal));
    EXPECT_EQ(monitored->modifierFlags, Qt::ShiftModifier | Qt::AltModifier);
}

// An event on its way from a window to a widget is the same event again.
TEST(MonitoredEvent, WidgetsAndOtherObjectsAreNotWatched) {
    // This left press would give leftMouseDown on a QWindow, as in the table, so the receiver
    // alone decides the result here. A null receiver must be taken without a crash and give no
    // value.
    QWidget widget;
    QObject object;
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 6), qtGlobal, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_FALSE(MonitoredEvent::fromQt(&widget, &event));
    EXPECT_FALSE(MonitoredEvent::fromQt(&object, &event));
    EXPECT_FALSE(MonitoredEvent::fromQt(nullptr, &event));
}

} // namespace
