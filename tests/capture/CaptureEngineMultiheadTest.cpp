// The engine over the two-display fixture while a display is switched off.
#include "capture/CaptureEngine.h"

#include "AwaitTask.h"
#include "Programs.h"
#include "TestSupport.h"
#include "platform/X11CaptureProvider.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

using TestSupport::awaitTask;

namespace {

testing::AssertionResult xrandr(const QStringList& arguments) {
    return TestSupport::runProgram(QStringLiteral("xrandr"), arguments);
}

QPointer<QScreen> screenNamed(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name) return screen;
    return nullptr;
}

// The real provider, which lets a test act while the displays are listed on
// the engine's worker, and counts the questions about a display Qt no longer
// has: such a display is compared by its address only, never read.
class WatchedProvider : public CaptureProvider {
public:
    void prepare() const override { m_real.prepare(); }
    ShareableContent shareableContent(ContentQuery query) const override {
        if (whileListing) whileListing();
        return m_real.shareableContent(query);
    }
    std::optional<quint32> displayNumber(const QScreen& screen) const override {
        if (!QGuiApplication::screens().contains(const_cast<QScreen*>(&screen))) {
            ++goneDisplaysAsked;
            return std::nullopt;
        }
        return m_real.displayNumber(screen);
    }
    std::optional<RunningApplication> frontmostApplication() const override { return m_real.frontmostApplication(); }
    QImage captureArea(const QRectF& area) const override { return m_real.captureArea(area); }
    QImage captureDisplay(const ContentFilter& filter) const override { return m_real.captureDisplay(filter); }
    QImage captureWindow(quint32 windowID) const override { return m_real.captureWindow(windowID); }
    bool hasDrawn(quint32 windowID) const override { return m_real.hasDrawn(windowID); }

    // Runs on the worker, before the displays are listed.
    std::function<void()> whileListing;
    mutable int goneDisplaysAsked = 0;

private:
    X11CaptureProvider m_real;
};

// Holds the engine's worker inside its first listing until the test lets it go.
class HeldListing {
public:
    std::function<void()> hold() {
        return [this] {
            std::unique_lock lock(m_mutex);
            if (m_entered) return;
            m_entered = true;
            m_going.wait_for(lock, std::chrono::milliseconds(TestSupport::stateDeadline), [this] { return m_let; });
        };
    }
    bool entered() {
        const std::lock_guard lock(m_mutex);
        return m_entered;
    }
    void let() {
        {
            const std::lock_guard lock(m_mutex);
            m_let = true;
        }
        m_going.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_going;
    bool m_entered = false;
    bool m_let = false;
};

// The second output as the fixture has it, back once the test is over.
struct SecondOutputBack {
    ~SecondOutputBack() {
        EXPECT_TRUE(xrandr({"--output", "DUMMY1", "--mode", "vantrel-second", "--pos", "1280x0"}));
        EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, TestSupport::stateDeadline));
    }
};

// The launch's preparation makes the clean-capture filter of one display
// after another; a display switched off while the first one's is made is
// not asked about afterwards.
TEST(CaptureEngineOnTwoDisplays, ADisplaySwitchedOffWhilePreparingIsLeftOut) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_EQ(QGuiApplication::screens().first()->name(), u"DUMMY0");
    QPointer<QScreen> second = screenNamed(QStringLiteral("DUMMY1"));
    ASSERT_TRUE(second);
    WatchedProvider provider;
    HeldListing listing;
    provider.whileListing = listing.hold();
    CaptureEngine engine(provider);
    QCoro::Task<> preparing = engine.prepare();
    const bool entered = QTest::qWaitFor([&] { return listing.entered(); }, TestSupport::stateDeadline);
    if (!entered) listing.let();
    ASSERT_TRUE(entered);
    const SecondOutputBack back;
    const bool switchedOff = xrandr({"--output", "DUMMY1", "--off"}) &&
                             QTest::qWaitFor([&] { return second.isNull(); }, TestSupport::stateDeadline);
    listing.let();
    ASSERT_TRUE(switchedOff);
    awaitTask(std::move(preparing));
    EXPECT_EQ(provider.goneDisplaysAsked, 0);
}

} // namespace
