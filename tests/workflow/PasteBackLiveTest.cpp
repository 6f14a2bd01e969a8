/*
 * Runs paste-back against a real X server, window manager and accessibility bus, with a separate
 * composer program that reports the keys and the clipboard it receives as lines of text. A usual
 * test starts the composer, captures its focused field as the target, pastes, and waits for the
 * composer's lines. Further tests cover a password field, a busy application and keys held down
 * while the keystroke is made. The waits turn the Qt event loop, which the coroutines need in
 * order to go on.
 */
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

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <thread>

namespace {

// Registered while the program's globals are initialised, so that it is in place before the tests
// run. GoogleTest owns the object; the variable only gives the call a place to happen.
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
    // A fatal failure here makes GoogleTest skip the test body, so nothing runs without
    // accessibility.
    void SetUp() override { ASSERT_TRUE(switchAccessibilityOn()); }

    // Starts the composer and waits until it is in front with its field
    // focused as the accessibility bus tells.
    std::unique_ptr<SyntheticComposer> startComposer(const QStringList& arguments = {}) {
        auto composer = std::make_unique<SyntheticComposer>(QStringLiteral(COMPOSER_PROGRAM), arguments);
        const bool ready =
            QTest::qWaitFor([&] { return composer->isFrontWithFocusedField(*focus); }, TestSupport::stateDeadline);
        // ASSERT cannot be used in a function that returns a value. The failure is only recorded
        // here, and the tests check HasFailure() before they go on.
        EXPECT_TRUE(ready) << "the composer did not come to the front with a focused field";
        return composer;
    }

    qint64 copyImage() {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), pngBytes());
        EXPECT_TRUE(Pasteboard::general().write(data));
        // Read after the write, so that the number belongs to the image just copied.
        return Pasteboard::general().changeCount();
    }

    // Gives the error text of the paste, or no value when it went through.
    std::optional<QString> paste(const std::shared_ptr<PasteBackTarget>& target) {
        const qint64 changeCount = copyImage();
        // Shared with the coroutine, so the record stays valid even if the wait below runs out and
        // this function returns first.
        auto run = std::make_shared<PasteRun>();
        const QCoro::Task<> task = record(target->restoreAndPaste(
                                              Pasteboard::general(), changeCount, [] { return true; }, nullptr),
                                          run);
        // The paste goes on only while this wait turns the event loop.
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
    // The whole list is compared: one press and one release, both with Control alone. A repeated
    // key or another modifier would fail.
    EXPECT_EQ(composer->vKeyLines(),
              QStringList({QStringLiteral("key press V Control"), QStringLiteral("key release V Control")}));
    const QString clipboard = composer->lines().filter(QStringLiteral("clipboard ")).first();
    // The line is the word "clipboard" and then the formats, separated by commas. Splitting them
    // compares whole names, so a longer format that merely contains image/png does not count.
    EXPECT_TRUE(clipboard.section(QLatin1Char(' '), 1).split(QLatin1Char(',')).contains(QStringLiteral("image/png")))
        << clipboard.toStdString();
}

TEST_F(PasteBackLive, HandsTheFrontBackFromOurOwnWindow) {
    const std::unique_ptr<SyntheticComposer> composer = startComposer();
    ASSERT_FALSE(HasFailure());
    // Captured while the composer is in front; after our own window has come up it would be too
    // late.
    const std::shared_ptr<PasteBackTarget> target =
        TestSupport::awaitTask(PasteBackTarget::captureFocusedTarget(focus, Scheduler::realTime(), nullptr, false));
    // Our window comes to the front, as the selection overlay would.
    QWidget own;
    own.setGeometry(50, 50, 200, 200);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own, TestSupport::stateDeadline));
    // With --sync xdotool returns only after the window has become active.
    ASSERT_TRUE(TestSupport::xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(own.winId())}));
    // The focus service must itself report this process in front, or the paste would have nothing
    // to hand back.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<DesktopWindow> front = focus->frontmostWindow();
            return front && front->application == RunningApplication::current();
        },
        TestSupport::stateDeadline));

    // Nothing here activates the composer again, so its key lines can appear only if the paste
    // brings it back to the front.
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
        // Expected to throw; the failure on the next line is reached only if a target was
        // accepted.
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
    // Waits for the composer's own word that it is stalling, so that the capture really meets a
    // busy application.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return composer->hasLine(QStringLiteral("stalling")); }, TestSupport::stateDeadline));

    // Its accessibility objects cannot answer before the call's time-out.
    bool finished = false;
    // Kept in a named variable because a coroutine lambda reaches its captures through the lambda
    // object, which must live until the coroutine has finished.
    const auto capture = [&]() -> QCoro::Task<> {
        try {
            // Whether the capture succeeds does not matter here, only when it ends, so its error
            // is dropped.
            co_await PasteBackTarget::captureFocusedTarget(focus, Scheduler::realTime(), nullptr, false);
        } catch (const LabError&) {
        }
        finished = true;
    };
    // Runs at once up to its first suspension. If the query blocked this thread, finished would
    // already be true when the call returns.
    const QCoro::Task<> running = capture();
    std::optional<bool> finishedWhenTheLoopRan;
    // Fires on the first turn of the loop and notes whether the capture was over by then. The
    // optional stays empty if the timer never ran, and that fails the comparison too.
    QTimer::singleShot(0, [&] { finishedWhenTheLoopRan = finished; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, TestSupport::stateDeadline));
    EXPECT_EQ(finishedWhenTheLoopRan, false) << "the main loop waited for the accessibility query";
}

TEST_F(PasteBackLive, HeldModifiersAreReadFromTheServer) {
    EXPECT_FALSE(focus->modifiersDown());
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
    // Kept in a variable and checked after the release, so Shift is let go before any failure
    // about it is reported.
    const bool held = focus->modifiersDown();
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}));
    EXPECT_TRUE(held);
    EXPECT_FALSE(focus->modifiersDown());
}

// A key held as the paste keystroke would go out: one that would join it
// (a modifier, a level key, a letter, a lock's own key) holds it back and
// nothing reaches the field; a lock that is only on is no key held.
struct HeldKeyRow {
    std::string name;
    // xdotool's arguments that put the key down or turn its lock on, and
    // those that let it go and turn the lock off again.
    QStringList hold;
    QStringList release;
    // What postPaste must answer while the key is down or the lock is on.
    PasteKeystroke meanwhile;
};

class KeystrokeBesideAKey : public PasteBackLive, public testing::WithParamInterface<HeldKeyRow> {};

TEST_P(KeystrokeBesideAKey, GoesOutAloneOrNotAtAll) {
    const std::unique_ptr<SyntheticComposer> composer = startComposer();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(TestSupport::xdotool(GetParam().hold));
    // The answer is checked only after the key has been let go, so that a wrong one does not leave
    // the key down for the next test.
    const PasteKeystroke meanwhile = focus->postPaste();
    ASSERT_TRUE(TestSupport::xdotool(GetParam().release));
    EXPECT_EQ(meanwhile, GetParam().meanwhile);
    // A keystroke held back is made again with the keys up. In either case exactly one should
    // reach the composer, so the checks below serve every row.
    if (meanwhile == PasteKeystroke::keysHeld)
        EXPECT_EQ(focus->postPaste(), PasteKeystroke::posted) << "held back with every key up";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return composer->hasLine(QStringLiteral("key release V")); }, TestSupport::stateDeadline))
        << composer->lines().join(QLatin1Char('\n')).toStdString();
    // A stray V from the attempt that was held back would add lines to this list.
    EXPECT_EQ(composer->vKeyLines(),
              QStringList({QStringLiteral("key press V Control"), QStringLiteral("key release V Control")}));
}

QStringList holding(const QString& key) { return {QStringLiteral("keydown"), key}; }
QStringList letting(const QString& key) { return {QStringLiteral("keyup"), key}; }
// xdotool's "key" presses and releases, which switches a lock over and leaves its key up.
QStringList tapping(const QString& key) { return {QStringLiteral("key"), key}; }

// The rows expect both locks to be off at the start. Pressing Caps Lock itself also turns the lock
// on, so that row lets the key go and then taps it once more to turn the lock off. In the two "On"
// rows the key is already up again when the keystroke is made, hence the answer posted.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeystrokeBesideAKey,
    testing::Values(
        HeldKeyRow{"shift", holding(QStringLiteral("Shift_L")), letting(QStringLiteral("Shift_L")),
                   PasteKeystroke::keysHeld},
        HeldKeyRow{"control", holding(QStringLiteral("Control_R")), letting(QStringLiteral("Control_R")),
                   PasteKeystroke::keysHeld},
        HeldKeyRow{"alt", holding(QStringLiteral("Alt_L")), letting(QStringLiteral("Alt_L")), PasteKeystroke::keysHeld},
        HeldKeyRow{"super", holding(QStringLiteral("Super_L")), letting(QStringLiteral("Super_L")),
                   PasteKeystroke::keysHeld},
        HeldKeyRow{"altGr", holding(QStringLiteral("ISO_Level3_Shift")), letting(QStringLiteral("ISO_Level3_Shift")),
                   PasteKeystroke::keysHeld},
        HeldKeyRow{"letter", holding(QStringLiteral("a")), letting(QStringLiteral("a")), PasteKeystroke::keysHeld},
        HeldKeyRow{"capsLockKey", holding(QStringLiteral("Caps_Lock")),
                   letting(QStringLiteral("Caps_Lock")) + tapping(QStringLiteral("Caps_Lock")),
                   PasteKeystroke::keysHeld},
        HeldKeyRow{"capsLockOn", tapping(QStringLiteral("Caps_Lock")), tapping(QStringLiteral("Caps_Lock")),
                   PasteKeystroke::posted},
        HeldKeyRow{"numLockOn", tapping(QStringLiteral("Num_Lock")), tapping(QStringLiteral("Num_Lock")),
                   PasteKeystroke::posted}),
    TestSupport::RowName());

// Another X client that presses a key and lets it go again and again, the
// server taking each change before the next, until it goes.
class KeyPresser {
public:
    explicit KeyPresser(xcb_keysym_t key) : m_thread([this, key](std::stop_token stop) { press(stop, key); }) {}
    // The thread holds a pointer to this object, so the object must stay where it is.
    KeyPresser(const KeyPresser&) = delete;
    KeyPresser& operator=(const KeyPresser&) = delete;

    int presses() const { return m_presses; }

private:
    void press(const std::stop_token& stop, xcb_keysym_t keysym) {
        // A connection of its own makes the presses come from a client other than the one that
        // posts the keystroke.
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        // A keysym may have no key on the current keyboard. The loop then never starts, presses()
        // stays 0 and the test's wait for it fails.
        const xcb_keycode_t key = codes ? codes[0] : XCB_NO_SYMBOL;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        // The reply comes only after the server has dealt with the earlier requests of this
        // connection, so waiting for it puts each key change into effect before the next is sent.
        const auto sync = [c] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
        // The stop request is looked at only between full pairs of press and release, so an
        // ordinary stop never leaves the key down.
        while (key != XCB_NO_SYMBOL && !stop.stop_requested() && !xcb_connection_has_error(c)) {
            xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
            sync();
            xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
            sync();
            ++m_presses;
        }
        xcb_disconnect(c);
    }

    // Written by the presser's thread and read by the test's.
    std::atomic<int> m_presses = 0;
    // Declared last, so the counter exists before the thread starts. It is also destroyed first,
    // and std::jthread then asks the thread to stop and joins it while the counter is still there.
    std::jthread m_thread;
};

// Shift pressed and let go as fast as another client can while the
// keystroke is made again and again: the look at the keys and the keystroke
// are one step of the X server, so Shift never joins it.
TEST_F(PasteBackLive, AKeyAnotherClientPressesMeanwhileNeverJoins) {
    const std::unique_ptr<SyntheticComposer> composer = startComposer();
    ASSERT_FALSE(HasFailure());
    constexpr int keystrokes = 20;
    int posted = 0;
    int heldBack = 0;
    {
        // Lives only in this block, so Shift is at rest before the composer's lines are checked.
        const KeyPresser presser(XK_Shift_L);
        // Waits until the presser is plainly at work, since its thread needs time to connect.
        ASSERT_TRUE(QTest::qWaitFor([&] { return presser.presses() > 10; }, TestSupport::stateDeadline));
        // Goes on until 20 keystrokes are out. The limit on attempts ends the loop if Shift always
        // seems to be down, and the assertion after the block then reports the shortfall.
        for (int attempt = 0; attempt < 100000 && posted < keystrokes; ++attempt) {
            switch (focus->postPaste()) {
            case PasteKeystroke::posted:
                ++posted;
                break;
            case PasteKeystroke::keysHeld:
                ++heldBack;
                break;
            case PasteKeystroke::failed:
                // Returns from the test; the presser's destructor still stops and joins its thread
                // on the way out.
                FAIL() << "the keys could not be made";
            }
        }
    }
    ASSERT_EQ(posted, keystrokes);
    EXPECT_GT(heldBack, 0) << "Shift was never down when the keys were looked at";
    // The composer reads its events in its own time, so the count of releases is waited for; the
    // last release means that all presses have arrived too.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return composer->lines().filter(QStringLiteral("key release V")).size() == keystrokes; },
                        TestSupport::stateDeadline))
        << composer->lines().filter(QStringLiteral(" V ")).join(QLatin1Char('\n')).toStdString();
    // All 20 lines must read exactly the same, so a single press with a modifier other than
    // Control would show.
    EXPECT_EQ(composer->lines().filter(QStringLiteral("key press V")),
              QStringList(keystrokes, QStringLiteral("key press V Control")));
}

} // namespace
