// The tray icon on a tray host's panel of either shade, whatever our
// appearance: the panel's colour is the tray's, and the glyph must stay
// visible on it. Each test runs a tray host (trayer) with its own panel.
#include "DelegateFixture.h"
#include "TestSupport.h"
#include "TrayPanel.h"
#include "X11TestWindows.h"

#include "settings/AppAppearance.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using namespace TrayPanel;

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

double luminance(QColor colour) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b) {
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

// What the X server shows in a rectangle of the root window.
QImage screenArea(xcb_connection_t* connection, QRect area) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    Reply reply(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area.x()),
                                          int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
                            nullptr),
        &free);
    if (!reply) return {};
    auto* image = static_cast<xcb_get_image_reply_t*>(reply.get());
    // Xvfb's root is 24 bits deep in 32-bit pixels.
    return QImage(xcb_get_image_data(image), area.width(), area.height(), QImage::Format_RGB32).copy();
}

// The panel's colour: the one most pixels around the glyph have.
QColor commonest(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first);
}

// Whether anything is drawn on the panel.
bool drawnOn(const QImage& image) {
    const QRgb panel = commonest(image).rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != panel) return true;
    return false;
}

// The pixels that stand out from the panel as a large shape must (3:1).
int standingOut(const QImage& image, QColor panel) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += contrast(QColor(image.pixel(x, y)), panel) >= 3;
    return count;
}

struct PanelRow {
    std::string name;
    AppAppearance appearance;
    // trayer's tint of its panel.
    const char* tint;
};

class TrayIconOnAPanel : public testing::TestWithParam<PanelRow> {};

TEST_P(TrayIconOnAPanel, StaysVisible) {
    const PanelRow& row = GetParam();
    QProcess host;
    host.start(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--SetDockType"), QStringLiteral("false"), QStringLiteral("--transparent"),
                QStringLiteral("true"), QStringLiteral("--alpha"), QStringLiteral("0"), QStringLiteral("--tint"),
                QString::fromLatin1(row.tint)});
    ASSERT_TRUE(host.waitForStarted());
    const auto stop = qScopeGuard([&] {
        host.terminate();
        host.waitForFinished(TestSupport::stateDeadline);
    });
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, TestSupport::stateDeadline))
        << "the tray host did not start";

    AppAppearance::apply(row.appearance);
    DelegateFixture fixture;
    fixture.delegate->shell().buildMenus();
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto disconnect = qScopeGuard([&] { xcb_disconnect(connection); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayInPlace(connection); }, TestSupport::stateDeadline));
    const QRect icon = onScreen(connection, iconInTray(connection));
    // The icon's first frame is drawn once it shows: something other than
    // the panel is there, and stays as it is.
    QImage seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage now = screenArea(connection, icon);
            const bool settled = !now.isNull() && now == seen && drawnOn(now);
            seen = now;
            return settled;
        },
        TestSupport::stateDeadline))
        << "the icon was not drawn";
    const QColor panel = commonest(seen);
    // A glyph of 18 points: its outline alone is more than 40 pixels.
    if (standingOut(seen, panel) < 40) {
        const QString shot = TestSupport::uniquePath(QStringLiteral("tray-")) + QStringLiteral(".png");
        seen.save(shot);
        ADD_FAILURE() << standingOut(seen, panel) << " pixels stand out from the panel " << panel.name().toStdString()
                      << "; the icon is in " << shot.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, TrayIconOnAPanel,
                         testing::Values(PanelRow{"dark_on_a_light_panel", AppAppearance::dark, "0xDCDAD5"},
                                         PanelRow{"light_on_a_dark_panel", AppAppearance::light, "0x202020"},
                                         PanelRow{"light_on_a_light_panel", AppAppearance::light, "0xDCDAD5"},
                                         PanelRow{"dark_on_a_dark_panel", AppAppearance::dark, "0x202020"}),
                         TestSupport::RowName());

} // namespace
