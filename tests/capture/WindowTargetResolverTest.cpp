/*
 * Exercises the choice of the application to capture, and of its window, against a scripted
 * provider instead of a real desktop. A resolver takes the provider's frontmost application when
 * it is built, then follows the activation signal, leaving out this process. The remembered
 * application stands in when a capture starts from this process itself. Resolving a window is a
 * static step that reads the window list and either returns a candidate or throws a categorized
 * error whose message tells the user what to do.
 */
#include "capture/WindowTargetResolver.h"

#include "TestSupport.h"
#include "document/CategorizedOperationError.h"
#include "document/LabError.h"
#include "platform/CaptureProvider.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const RunningApplication self = RunningApplication::current();
// The process IDs are offset from this process's own, so neither can equal self. Both need self to
// be initialized first, which its earlier place in this file ensures.
const RunningApplication other{self.processID + 1, 5, QStringLiteral("other")};
const RunningApplication another{self.processID + 2, 6, QStringLiteral("another")};

const QString noApplication =
    QStringLiteral("Bring the window you want to capture to the front, then use the active-window shortcut.");
const QString noWindow =
    QStringLiteral("The frontmost app has no capturable window. Bring a normal window to the front and try again.");

// Reports the windows and the frontmost application a test sets.
class ListedWindows : public CaptureProvider {
public:
    void prepare() const override {}
    ShareableContent shareableContent(ContentQuery query) const override {
        // Recorded before the throw, so a failed read still counts as a query.
        queries.append(query);
        if (unreadable) throw LabError(QStringLiteral("The window list cannot be read."));
        // The first display is 1080 points high, and frames are flipped against that height. The
        // second is smaller and offset, so flipping against it would give a different result.
        return {{{1, QRectF(0, 0, 1920, 1080)}, {2, QRectF(1920, 200, 1280, 720)}}, windows, {}};
    }
    std::optional<quint32> displayNumber(const QScreen&) const override { return std::nullopt; }
    std::optional<RunningApplication> frontmostApplication() const override { return frontmost; }
    QImage captureArea(const QRectF&) const override { return {}; }
    QImage captureDisplay(const ContentFilter&) const override { return {}; }
    QImage captureWindow(quint32) const override { return {}; }
    bool hasDrawn(quint32) const override { return true; }

    // receivers() is protected in QObject, so the count has to be taken from inside a subclass.
    int activationListeners() const { return receivers(SIGNAL(applicationActivated(RunningApplication))); }

    QList<ShareableWindow> windows;
    std::optional<RunningApplication> frontmost;
    bool unreadable = false;
    mutable QList<ContentQuery> queries;
};

ShareableWindow window(quint32 id, std::optional<RunningApplication> owner, const QRectF& frame) {
    ShareableWindow window;
    window.windowID = id;
    window.owningApplication = owner;
    window.frame = frame;
    window.isOnScreen = true;
    return window;
}

// The message of the CategorizedOperationError that body throws; empty when
// it throws none.
QString refusal(const std::function<void()>& body) {
    // Only the categorized type is caught: a provider error passed on unconverted would escape and
    // fail the test.
    try {
        body();
    } catch (const CategorizedOperationError& error) {
        EXPECT_EQ(error.category(), CategorizedOperationError::Category::windowUnavailable);
        return error.message();
    }
    return {};
}

TEST(WindowTargetResolver, StartsFromAnotherFrontmostApplication) {
    ListedWindows provider;
    provider.frontmost = other;
    EXPECT_EQ(WindowTargetResolver(provider).previousApplication(), other);
    // A new resolver is built because the frontmost application is read at construction; when that
    // is this process, nothing is remembered.
    provider.frontmost = self;
    EXPECT_FALSE(WindowTargetResolver(provider).previousApplication());
}

TEST(WindowTargetResolver, FollowsActivationsOfOtherApplicationsOnly) {
    ListedWindows provider;
    WindowTargetResolver resolver(provider);
    emit provider.applicationActivated(other);
    EXPECT_EQ(resolver.previousApplication(), other);
    emit provider.applicationActivated(self);
    EXPECT_EQ(resolver.previousApplication(), other);
    emit provider.applicationActivated(another);
    EXPECT_EQ(resolver.previousApplication(), another);
}

TEST(WindowTargetResolver, StopsListeningWhenGone) {
    ListedWindows provider;
    {
        const WindowTargetResolver resolver(provider);
        EXPECT_EQ(provider.activationListeners(), 1);
    }
    EXPECT_EQ(provider.activationListeners(), 0);
}

TEST(WindowTargetResolver, TargetApplication) {
    ListedWindows provider;
    provider.frontmost = other;
    const WindowTargetResolver resolver(provider);
    EXPECT_EQ(resolver.targetApplication(another, false), another);
    // Starting from this process falls back to the remembered application, unless the flag lets
    // this process be its own target. With no starting application there is no fallback, although
    // other is remembered.
    EXPECT_EQ(resolver.targetApplication(self, false), other);
    EXPECT_EQ(resolver.targetApplication(self, true), self);
    EXPECT_FALSE(resolver.targetApplication(std::nullopt, false));

    provider.frontmost = std::nullopt;
    EXPECT_FALSE(WindowTargetResolver(provider).targetApplication(self, false)) << "nothing remembered";
}

TEST(WindowTargetResolver, ResolvesTheFrontOrdinaryWindowInTopLeftPoints) {
    ListedWindows provider;
    provider.windows = {window(10, other, {0, 0, 800, 600}), window(11, std::nullopt, {0, 0, 800, 600}),
                        window(12, self, {100, 80, 300, 200}), window(13, self, {0, 0, 800, 600})};
    provider.windows[0].owningApplication = std::nullopt;

    const WindowCandidate chosen = WindowTargetResolver::resolveWindow(provider, self, std::nullopt);
    EXPECT_EQ(chosen.id, 12u);
    EXPECT_EQ(chosen.pid, self.processID);
    // Frames count up from the bottom edge: the top of this one is at 80 + 200 = 280, so it lies
    // 1080 − 280 = 800 below the top of the display.
    EXPECT_EQ(chosen.bounds, QRectF(100, 1080 - 280, 300, 200));
    EXPECT_EQ(chosen.alpha, 1.0) << "a window that reports no opacity is opaque";
    ASSERT_EQ(provider.queries.size(), 1);
    EXPECT_TRUE(provider.queries[0].excludingDesktopWindows);
    EXPECT_TRUE(provider.queries[0].onScreenWindowsOnly);
}

TEST(WindowTargetResolver, AllowedIDsNamingNoQualifyingWindowGiveNoWindow) {
    ListedWindows provider;
    ShareableWindow panel = window(21, self, {0, 0, 400, 300});
    panel.layer = ShareableWindow::floatingLayer;
    provider.windows = {panel, window(22, self, {0, 0, 400, 300})};
    // Window 22 would qualify, but the set names only the floating panel, so the refusal is about
    // the window and not the application.
    EXPECT_EQ(refusal([&] { WindowTargetResolver::resolveWindow(provider, self, QSet<quint32>{21}); }), noWindow);
    EXPECT_EQ(refusal([&] { WindowTargetResolver::resolveWindow(provider, other, std::nullopt); }), noApplication)
        << "other has never run";
}

TEST(WindowTargetResolver, MissingOrEndedApplicationOrUnreadableListGiveNoApplication) {
    ListedWindows provider;
    provider.windows = {window(31, self, {0, 0, 400, 300})};
    RunningApplication ended = self;
    // The same process ID with another start time stands for a different run of a program. It is
    // refused before the window list is read, which the empty query log shows.
    ++ended.startTime;
    EXPECT_EQ(refusal([&] { WindowTargetResolver::resolveWindow(provider, std::nullopt, std::nullopt); }),
              noApplication);
    EXPECT_EQ(refusal([&] { WindowTargetResolver::resolveWindow(provider, ended, std::nullopt); }), noApplication);
    EXPECT_TRUE(provider.queries.isEmpty());
    provider.unreadable = true;
    EXPECT_EQ(refusal([&] { WindowTargetResolver::resolveWindow(provider, self, std::nullopt); }), noApplication);
}

} // namespace
