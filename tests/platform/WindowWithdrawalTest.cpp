#include "platform/WindowWithdrawal.h"

#include "TestSupport.h"
#include "X11TestWindows.h"
#include "platform/ScreenSettle.h"
#include "platform/WindowFront.h"

#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// A pane that counts the paints it gets.
class Pane : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkCyan);
    }
};

// A top-level window with two panes: one that changes while the window is
// off the screen, and one that does not.
struct TwoPanes {
    TwoPanes() {
        window.setGeometry(300, 200, 320, 240);
        changing.setGeometry(10, 10, 140, 220);
        still.setGeometry(170, 10, 140, 220);
    }

    // Shown, drawn and the window that has the keyboard.
    testing::AssertionResult showAndDraw() {
        window.show();
        if (!QTest::qWaitForWindowActive(&window, TestSupport::stateDeadline))
            return testing::AssertionFailure() << "the window did not become active";
        if (!QTest::qWaitFor([&] { return changing.paints > 0 && still.paints > 0; }, TestSupport::stateDeadline))
            return testing::AssertionFailure() << "the panes were not drawn";
        return testing::AssertionSuccess();
    }
    // On screen: mapped, with the window manager's frame around it.
    bool onScreen() const { return !ScreenSettle::reached({quint32(window.winId())}); }

    QWidget window;
    Pane changing{&window};
    Pane still{&window};
};

TEST(WindowWithdrawal, TakesAWindowOffTheScreenAndBackRepaintingOnlyWhatChanged) {
    TwoPanes panes;
    ASSERT_TRUE(panes.showAndDraw());

    WindowWithdrawal::withdraw(panes.window);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !panes.onScreen(); }, TestSupport::stateDeadline));
    EXPECT_TRUE(WindowWithdrawal::withdrawn(panes.window));
    EXPECT_FALSE(WindowWithdrawal::shown(panes.window));
    EXPECT_TRUE(panes.window.isVisible()) << "the widgets were hidden";
    panes.changing.paints = 0;
    panes.still.paints = 0;
    panes.changing.update();
    QTest::qWait(0);
    EXPECT_EQ(panes.changing.paints, 0) << "drawn while off the screen";

    WindowFront::present(panes.window);

    EXPECT_FALSE(WindowWithdrawal::withdrawn(panes.window));
    EXPECT_TRUE(WindowWithdrawal::shown(panes.window));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panes.onScreen() && panes.changing.paints > 0; }, TestSupport::stateDeadline))
        << "the window did not come back with its change drawn";
    EXPECT_TRUE(QTest::qWaitForWindowActive(&panes.window, TestSupport::stateDeadline));
    QTest::qWait(0);
    EXPECT_EQ(panes.still.paints, 0) << "the pane that did not change was drawn again";
}

// Qt's own hide of a withdrawn window (a close, a capture that does not
// bring it back) ends the withdrawal: the window is hidden, and showing it
// again maps it once, as any hidden window.
TEST(WindowWithdrawal, AHideThroughQtEndsIt) {
    TwoPanes panes;
    ASSERT_TRUE(panes.showAndDraw());
    WindowWithdrawal::withdraw(panes.window);

    panes.window.hide();

    EXPECT_FALSE(WindowWithdrawal::withdrawn(panes.window));
    EXPECT_FALSE(WindowWithdrawal::shown(panes.window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panes.onScreen(); }, TestSupport::stateDeadline));
    WindowFront::present(panes.window);
    EXPECT_TRUE(WindowWithdrawal::shown(panes.window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panes.onScreen(); }, TestSupport::stateDeadline));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&panes.window, TestSupport::stateDeadline));
}

struct NotShownRow {
    const char* name;
    // Brings the window into the state the row is about.
    std::function<testing::AssertionResult(QWidget&)> prepare;
};

class AWindowNotShownNormally : public testing::TestWithParam<NotShownRow> {};

// A window that is not on the screen as a shown window is (never shown,
// minimised) is hidden as usual: nothing is left withdrawn for a later
// present to undo.
TEST_P(AWindowNotShownNormally, IsHiddenInstead) {
    TwoPanes panes;
    ASSERT_TRUE(GetParam().prepare(panes.window));

    WindowWithdrawal::withdraw(panes.window);

    EXPECT_FALSE(panes.window.isVisible());
    EXPECT_FALSE(WindowWithdrawal::withdrawn(panes.window));
    EXPECT_FALSE(WindowWithdrawal::shown(panes.window));
}

INSTANTIATE_TEST_SUITE_P(Table, AWindowNotShownNormally,
                         testing::Values(NotShownRow{"neverShown",
                                                     [](QWidget&) { return testing::AssertionSuccess(); }},
                                         NotShownRow{"minimised",
                                                     [](QWidget& window) {
                                                         window.showMinimized();
                                                         if (!QTest::qWaitFor([&] { return window.isMinimized(); },
                                                                              TestSupport::stateDeadline))
                                                             return testing::AssertionFailure()
                                                                    << "the window was not minimised";
                                                         return testing::AssertionSuccess();
                                                     }}),
                         TestSupport::RowName());

} // namespace
