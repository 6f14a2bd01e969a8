/*
 * Checks which of the application's own windows a capture policy keeps, first from a fixed table
 * and then from real widgets. The policy takes the frontmost process ID, the own process ID and
 * the windows, and keeps some only when the two IDs match.
 */
#include "capture/CaptureWindowPolicy.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using OwnWindow = CaptureWindowPolicy::OwnWindow;

// Each row after the first departs from it in one respect besides its number, so a window kept by
// mistake points to the condition that let it through.
const QList<OwnWindow> windows{
    {11, true, false, 0},  // the editor, ordinary and visible
    {12, false, false, 0}, // hidden
    {13, true, true, 0},   // minimised
    {14, true, false, 3},  // a panel
    {0, true, false, 0},   // not yet made
};

TEST(CaptureWindowPolicy, KeepsVisibleOrdinaryWindowsOnlyWhenInFront) {
    const CaptureWindowPolicy policy(42, 42, windows);
    EXPECT_EQ(policy.includedOwnWindowIDs, QSet<quint32>{11});
    EXPECT_TRUE(policy.includesOwnWindows());
}

TEST(CaptureWindowPolicy, AnotherOrNoFrontmostApplicationKeepsNone) {
    EXPECT_FALSE(CaptureWindowPolicy(7, 42, windows).includesOwnWindows());
    EXPECT_FALSE(CaptureWindowPolicy(std::nullopt, 42, windows).includesOwnWindows());
    EXPECT_FALSE(CaptureWindowPolicy::none().includesOwnWindows());
}

TEST(CaptureWindowPolicy, IsASnapshot) {
    QList<OwnWindow> live{{21, true, false, 0}};
    const CaptureWindowPolicy policy(42, 42, live);
    // Both changes come after the policy was built, so its set must stay at 21 alone.
    live.first().isVisible = false;
    live.append({22, true, false, 0});
    EXPECT_EQ(policy.includedOwnWindowIDs, QSet<quint32>{21});
}

TEST(CaptureWindowPolicy, OwnWindowReadsAWidget) {
    QWidget editor;
    QWidget panel(nullptr, Qt::Tool);
    EXPECT_EQ(OwnWindow::of(editor).number, 0u) << "no window-system window yet";
    editor.show();
    panel.show();
    const OwnWindow shown = OwnWindow::of(editor);
    EXPECT_GT(shown.number, 0u);
    EXPECT_TRUE(shown.isVisible);
    EXPECT_EQ(shown.level, 0);
    EXPECT_NE(OwnWindow::of(panel).level, 0);
    EXPECT_EQ(CaptureWindowPolicy::ownProcessID(), qint32(QCoreApplication::applicationPid()));
}

} // namespace
