#include "AwaitTask.h"
#include "DelegateFixture.h"
#include "X11TestWindows.h"

#include "app/checks/ApplicationChecks.h"
#include "selftest/SelfTests.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// Records every top-level window of ours hidden before the window manager
// mapped it, or shown again before its withdrawal came back: the window
// manager then maps a window nobody shows any more, and Qt shows one over a
// stale state.
class EarlyTransitions : public QObject {
public:
    EarlyTransitions() { qApp->installEventFilter(this); }
    ~EarlyTransitions() override { qApp->removeEventFilter(this); }

    QStringList seen;

protected:
    static QString name(const QWidget& widget) {
        return widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                             : widget.objectName();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow() || !widget->windowHandle()) return false;
        // Qt sends Show before it maps and Hide after it unmapped, so the
        // exposure is still the window system's last word.
        const bool exposed = widget->windowHandle()->isExposed();
        if (event->type() == QEvent::Hide && !exposed)
            seen.append(
                QStringLiteral("%1 “%2” hidden before it was mapped").arg(name(*widget), widget->windowTitle()));
        if (event->type() == QEvent::Show && exposed)
            seen.append(
                QStringLiteral("%1 “%2” shown before it was withdrawn").arg(name(*widget), widget->windowTitle()));
        return false;
    }
};

std::unique_ptr<AppDelegate> emptyDesktopDelegate(std::shared_ptr<DefaultsStore> defaults) {
    static AnalyticsHarness harness;
    return std::make_unique<AppDelegate>(AppDelegate::Services{.provider = std::make_unique<EmptyDesktop>(),
                                                               .defaults = std::move(defaults),
                                                               .registerGlobally = false,
                                                               .analytics = &harness.analytics});
}

// The suite hides the editor and shows it again many times within a few
// milliseconds; each time it waits for the window manager's answer first.
TEST(CopyRecoveryChecksX11, HideAndShowTheEditorOnlyOnceTheWindowManagerAnswered) {
    const EarlyTransitions transitions;
    const qint64 before = SelfTests::checks;
    testing::internal::CaptureStdout();
    TestSupport::awaitTask(SelfTests::runCopyRecoveryChecks(emptyDesktopDelegate));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Passed " + std::to_string(SelfTests::checks) + " checks including capture/copy recovery\n");
    EXPECT_EQ(SelfTests::checks - before, 20);
    EXPECT_TRUE(transitions.seen.isEmpty()) << transitions.seen.join(QStringLiteral("; ")).toStdString();
}

} // namespace
