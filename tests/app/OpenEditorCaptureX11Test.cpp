// Captures taken while the editor is open: the editor leaves the screen for
// the capture and comes back with the new image, or stays away when the
// capture does not bring it back.

#include "AwaitTask.h"
#include "CaptureDesk.h"

#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "editor/EditorWindow.h"
#include "editor/ToolRailButton.h"
#include "platform/EmptyDesktop.h"
#include "platform/ScreenSettle.h"
#include "settings/AppAppearance.h"
#include "settings/Preferences.h"

#include <QGuiApplication>
#include <QMap>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// Counts the paints each watched widget gets.
class PaintCounts : public QObject {
public:
    // Watches widget when it is on screen; a hidden one gets no paints to count.
    void watch(QWidget* widget, const QString& name) {
        if (!widget || !widget->isVisible()) return;
        widget->installEventFilter(this);
        m_names.insert(widget, name);
        m_counts.insert(widget, 0);
    }
    int watched() const { return int(m_counts.size()); }
    // The names of the watched widgets that were painted, with how often.
    QStringList painted() const {
        QStringList painted;
        for (auto count = m_counts.cbegin(); count != m_counts.cend(); ++count)
            if (count.value() > 0) painted.append(m_names.value(count.key()) + u' ' + QString::number(count.value()));
        return painted;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_counts.contains(watched)) ++m_counts[watched];
        return QObject::eventFilter(watched, event);
    }

private:
    QMap<const QObject*, QString> m_names;
    QMap<const QObject*, int> m_counts;
};

// The editor with the capture shown, active, its first draw pass run.
testing::AssertionResult presented(AppDelegate& delegate) {
    const QString captureID = delegate.session().captureID;
    if (!QTest::qWaitFor([&] { return !rowsOf(QStringLiteral("event_loop_ready"), captureID).isEmpty(); },
                         TestSupport::stateDeadline))
        return testing::AssertionFailure() << "the capture was not drawn in the editor";
    if (!QTest::qWaitForWindowActive(delegate.session().editor(), TestSupport::stateDeadline))
        return testing::AssertionFailure() << "the editor did not become active";
    return testing::AssertionSuccess();
}

// Moves the pointer to a corner of the screen the editor does not cover, so
// that no control of the editor changes for being under it.
testing::AssertionResult pointerAwayFrom(const QWidget& editor) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const QPoint corner : {screen.topLeft(), screen.topRight(), screen.bottomLeft(), screen.bottomRight()}) {
        if (editor.frameGeometry().contains(corner)) continue;
        return TestSupport::xdotool(
            {QStringLiteral("mousemove"), QString::number(corner.x()), QString::number(corner.y())});
    }
    return testing::AssertionFailure() << "the editor covers every corner of the screen";
}

// With the editor open, a capture takes it off the screen and brings it back
// with the new image; what the capture did not change (the tool rail, the
// inspector, the scroll bars, the menu bar) is not drawn again.
TEST(OpenEditorCapture, RepaintsOnlyWhatTheCaptureChanged) {
    CaptureDesk desk;
    AppDelegate& delegate = *desk.delegate;
    // As the application's start does: its windows look the same whether or
    // not they are active.
    AppAppearance::apply(AppAppearance::light);
    delegate.preferences().setCaptureOutput(CaptureOutput::editor);
    delegate.preferences().setAutoOpen(true);
    ASSERT_EQ(desk.captureFull().kind, CaptureOutcome::delivered);
    ASSERT_TRUE(presented(delegate));
    EditorWindow& editor = *delegate.session().editor();
    ASSERT_TRUE(pointerAwayFrom(editor));
    QTest::qWait(0);
    PaintCounts paints;
    const EditorControls& controls = delegate.session().controls();
    for (ToolRailButton* button : controls.toolButtons)
        paints.watch(button, QStringLiteral("rail ") + button->accessibleName());
    for (const auto& [row, control] : controls.inspectorRows)
        paints.watch(control, QStringLiteral("inspector ") + control->accessibleName());
    paints.watch(controls.scroll->horizontalScrollBar(), QStringLiteral("horizontal scroll bar"));
    paints.watch(controls.scroll->verticalScrollBar(), QStringLiteral("vertical scroll bar"));
    paints.watch(editor.menuBar(), QStringLiteral("menu bar"));
    ASSERT_GE(paints.watched(), int(controls.toolButtons.size()));
    PaintCounts canvas;
    canvas.watch(delegate.session().canvas(), QStringLiteral("canvas"));
    const auto before = delegate.session().canvas()->document();
    desk.harness.events.clear();

    ASSERT_EQ(desk.captureFull().kind, CaptureOutcome::delivered);
    ASSERT_TRUE(presented(delegate));
    QTest::qWait(0);

    EXPECT_NE(delegate.session().canvas()->document(), before);
    EXPECT_FALSE(canvas.painted().isEmpty()) << "the new image was not drawn";
    EXPECT_EQ(paints.painted(), QStringList()) << "drawn again though the capture did not change them";
    // Back on screen, as the user sees it: the editor was shown again.
    EXPECT_TRUE(delegate.session().editorVisible());
    EXPECT_EQ(desk.events().count(QStringLiteral("editor:window_view")), 1) << desk.events().join(u", ").toStdString();
}

struct AwayRow {
    const char* name;
    std::function<std::unique_ptr<CaptureProvider>()> desktop;
    bool autoOpen;
    CaptureOutcome::Kind outcome;
};

class CaptureThatDoesNotShowTheEditor : public testing::TestWithParam<AwayRow> {};

// The editor a capture took off the screen is hidden when the capture ends
// without it: closed as far as everyone asks, and off the screen.
TEST_P(CaptureThatDoesNotShowTheEditor, LeavesItClosed) {
    const AwayRow& row = GetParam();
    CaptureDesk desk(row.desktop());
    AppDelegate& delegate = *desk.delegate;
    delegate.preferences().setAutoOpen(row.autoOpen);
    delegate.session().openTestImage();
    EditorWindow& editor = *delegate.session().editor();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor, TestSupport::stateDeadline));

    EXPECT_EQ(desk.captureFull().kind, row.outcome);

    EXPECT_FALSE(editor.isVisible());
    EXPECT_FALSE(delegate.session().editorVisible());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ScreenSettle::reached({quint32(editor.winId())}); }, TestSupport::stateDeadline))
        << "the editor is still on screen";
    EXPECT_FALSE(delegate.isBusy());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptureThatDoesNotShowTheEditor,
    testing::Values(
        // Taken over the editor in front, so after the screen was read.
        AwayRow{"notOpened", [] { return std::make_unique<X11CaptureProvider>(); }, false, CaptureOutcome::delivered},
        // Before the screen was read: a desktop without displays to read.
        AwayRow{"failed", [] { return std::make_unique<EmptyDesktop>(); }, true, CaptureOutcome::failed}),
    TestSupport::RowName());

} // namespace
