#include "DelegateFixture.h"

#include "TestSupport.h"
#include "X11TestWindows.h"

#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>

namespace {

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// A real tray host on the test display, for the tests of this program only.
class TrayHost : public testing::Environment {
public:
    void SetUp() override {
        m_process.start(QStringLiteral("trayer"),
                        {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--SetDockType"), QStringLiteral("false")});
        ASSERT_TRUE(m_process.waitForStarted());
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, TestSupport::stateDeadline))
            << "the tray host did not start";
    }
    void TearDown() override {
        m_process.terminate();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

const auto* trayHost = testing::AddGlobalTestEnvironment(new TrayHost);

using Reply = std::unique_ptr<void, decltype(&free)>;

xcb_window_t parentOf(xcb_connection_t* connection, xcb_window_t window) {
    Reply reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &free);
    return reply ? static_cast<xcb_query_tree_reply_t*>(reply.get())->parent : XCB_WINDOW_NONE;
}

QByteArray windowClass(xcb_connection_t* connection, xcb_window_t window) {
    Reply reply(xcb_get_property_reply(
                    connection, xcb_get_property(connection, false, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                    nullptr),
                &free);
    if (!reply) return {};
    auto* property = static_cast<xcb_get_property_reply_t*>(reply.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(property)),
                      xcb_get_property_value_length(property));
}

// Whether a native window of ours sits inside the tray host's panel: one of
// its ancestors is a window of the class "trayer" (a window manager's frame
// around one of our windows has no class).
bool embeddedInTray(xcb_connection_t* connection) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->internalWinId()) continue;
        for (xcb_window_t window = parentOf(connection, xcb_window_t(widget->internalWinId()));
             window != XCB_WINDOW_NONE && window != root; window = parentOf(connection, window))
            if (windowClass(connection, window).contains("trayer")) return true;
    }
    return false;
}

} // namespace

TEST(TrayIcon, IsEmbeddedInTheTrayHostWithTheStatusMenu) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    {
        // A managed window of ours, in its window-manager frame, is not in the tray.
        QWidget window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));
        EXPECT_FALSE(embeddedInTray(connection));
    }

    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.buildMenus();
    ASSERT_NE(delegate.statusItem(), nullptr);
    EXPECT_TRUE(delegate.statusItem()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return embeddedInTray(connection); }, TestSupport::stateDeadline));
    xcb_disconnect(connection);

    QStringList titles;
    for (const QAction* item : delegate.statusItem()->contextMenu()->actions())
        titles.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(titles, QStringList({"Capture Full Screen", "Capture Area", "Capture Active Window",
                                   "Smart Capture… (Experimental)", "Show Editor", "Show Live Test Screen",
                                   "Report a Problem…", "Settings…", "Check for Updates…", "-", "Quit"}));
}

TEST(TrayIcon, MenuCommandsRunTheirActions) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.buildMenus();
    delegate.buildEditorWindow();
    for (QAction* item : delegate.statusItem()->contextMenu()->actions())
        if (item->text() == u"Show Live Test Screen") item->trigger();
    ASSERT_NE(delegate.fixture(), nullptr);
    EXPECT_TRUE(delegate.fixture()->isVisible());
}
