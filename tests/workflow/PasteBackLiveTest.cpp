#include "workflow/PasteBackTarget.h"
#include "workflow/Scheduler.h"

#include "document/LabError.h"
#include "platform/DesktopFocusService.h"
#include "platform/Pasteboard.h"

#include "AccessibilityOn.h"
#include "AwaitTask.h"
#include "PasteRun.h"
#include "Programs.h"
#include "SyntheticComposer.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

QByteArray pngBytes() {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class PasteBackLive : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(switchAccessibilityOn()); }

    // Starts the composer and waits until it is in front with its field
    // focused as the accessibility bus tells.
    std::unique_ptr<SyntheticComposer> startComposer(const QStringList& arguments = {}) {
        auto composer = std::make_unique<SyntheticComposer>(QStringLiteral(COMPOSER_PROGRAM), arguments);
        const bool ready =
            QTest::qWaitFor([&] { return composer->isFrontWithFocusedField(*focus); }, TestSupport::stateDeadline);
        EXPECT_TRUE(ready) << "the composer did not come to the front with a focused field";
        return composer;
    }

    qint64 copyImage() {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), pngBytes());
        EXPECT_TRUE(Pasteboard::general().write(data));
        return Pasteboard::general().changeCount();
    }

    std::optional<QString> paste(const std::shared_ptr<PasteBackTarget>& target) {
        const qint64 changeCount = copyImage();
        auto run = std::make_shared<PasteRun>();
        const QCoro::Task<> task = record(target->restoreAndPaste(
                                              Pasteboard::general(), changeCount, [] { return true; }, nullptr),
                                          run);
        EXPECT_TRUE(QTest::qWaitFor([&] { return run->finished; }, TestSupport::stateDeadline));
        return run->error;
    }

    std::shared_ptr<DesktopFocusService> focus = std::make_shared<DesktopFocusService>(AccessibilityThread::shared());
};

TEST_F(PasteBackLive, TextFieldReceivesOneControlVAndTheImage) {
    const std::unique_ptr<SyntheticComposer> composer = startComposer();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(TestSupport::awaitTask(focus->isTrusted(nullptr)));
    // Rehearsal mode too: the composer's window class names it.
    const std::shared_ptr<PasteBackTarget> target =
        TestSupport::awaitTask(PasteBackTarget::captureFocusedTarget(focus, Scheduler::realTime(), nullptr, true));
    EXPECT_EQ(target->destination().windowClass, QStringLiteral("local.vantrel.paste-test2"));
    // Its class is an identifier, so its title names it; its command name
    // would be cut to "vantrel-paste-c".
    EXPECT_EQ(target->destination().name, QStringLiteral("Synthetic composer"));

    EXPECT_EQ(paste(target), std::nullopt);
    // The clipboard line follows the press; the release comes after it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return composer->hasLine(QStringLiteral("key release V")); }, TestSupport::stateDeadline))
        << composer->lines().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(composer->hasLine(QStringLiteral("clipboard ")));
    EXPECT_EQ(composer->vKeyLines(),
              QStringList({QStringLiteral("key press V Control"), QStringLiteral("key release V Control")}));
    const QString clipboard = composer->lines().filter(QStringLiteral("clipboard ")).first();
    EXPECT_TRUE(clipboard.section(QLatin1Char(' '), 1).split(QLatin1Char(',')).contains(QStringLiteral("image/png")))
        << clipboard.toStdString();
}

TEST_F(PasteBackLive, HandsTheFrontBackFromOurOwnWindow) {
    const std::unique_ptr<SyntheticComposer> composer = startComposer();
    ASSERT_FALSE(HasFailure());
    const std::shared_ptr<PasteBackTarget> target =
        TestSupport::awaitTask(PasteBackTarget::captureFocusedTarget(focus, Scheduler::realTime(), nullptr, false));
    // Our window comes to the front, as the selection overlay would.
    QWidget own;
    own.setGeometry(50, 50, 200, 200);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own, TestSupport::stateDeadline));
    ASSERT_TRUE(TestSupport::xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(own.winId())}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<DesktopWindow> front = focus->frontmostWindow();
            return front && front->application == RunningApplication::current();
        },
        TestSupport::stateDeadline));

    EXPECT_EQ(paste(target), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return composer->hasLine(QStringLiteral("key release V")); },
                                TestSupport::stateDeadline));
    EXPECT_TRUE(composer->hasLine(QStringLiteral("clipboard ")));
    EXPECT_EQ(composer->vKeyLines().size(), 2);
}

TEST_F(PasteBackLive, PasswordFieldIsNoTarget) {
    const std::unique_ptr<SyntheticComposer> composer = startComposer({QStringLiteral("--focus-password")});
    ASSERT_FALSE(HasFailure());
    try {
        TestSupport::awaitTask(PasteBackTarget::captureFocusedTarget(focus, Scheduler::realTime(), nullptr, false));
        ADD_FAILURE() << "a password field was taken as destination";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Screenshot copied. No supported message field was focused; paste "
                                                  "it manually with Ctrl+V."));
    }
}

TEST_F(PasteBackLive, TheMainLoopRunsWhileABusyApplicationIsAsked) {
    const std::unique_ptr<SyntheticComposer> composer = startComposer();
    ASSERT_FALSE(HasFailure());
    composer->stall(3000);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return composer->hasLine(QStringLiteral("stalling")); }, TestSupport::stateDeadline));

    // Its accessibility objects cannot answer before the call's time-out.
    bool finished = false;
    const auto capture = [&]() -> QCoro::Task<> {
        try {
            co_await PasteBackTarget::captureFocusedTarget(focus, Scheduler::realTime(), nullptr, false);
        } catch (const LabError&) {
        }
        finished = true;
    };
    const QCoro::Task<> running = capture();
    std::optional<bool> finishedWhenTheLoopRan;
    QTimer::singleShot(0, [&] { finishedWhenTheLoopRan = finished; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, TestSupport::stateDeadline));
    EXPECT_EQ(finishedWhenTheLoopRan, false) << "the main loop waited for the accessibility query";
}

TEST_F(PasteBackLive, HeldModifiersAreReadFromTheServer) {
    EXPECT_FALSE(focus->modifiersDown());
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
    const bool held = focus->modifiersDown();
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}));
    EXPECT_TRUE(held);
    EXPECT_FALSE(focus->modifiersDown());
}

} // namespace
