// The editor's look as the X server shows it, while the appearance or the
// desktop's colour scheme changes with the editor open. Each test runs on a
// session bus of its own, where the desktop portal's Settings are those of
// portal_settings_program.
#include "DelegateFixture.h"

#include "PortalSettingsService.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "XSettingsManager.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorWindow.h"
#include "settings/AppAppearance.h"
#include "settings/SettingsController.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/MotionPreference.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString scheme = QStringLiteral("color-scheme");

// Relative luminance of an sRGB colour and the contrast ratio of two, as the
// web's accessibility guidelines define them.
double luminance(const QColor& colour) {
    const auto linear = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double one = luminance(a), other = luminance(b);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// A part of a screenshot: its commonest colour, taken as its background, and
// the colour that stands out from it most, taken as its ink.
struct Patch {
    QColor background;
    QColor ink;

    // Ink that reads on the background in the given scheme: lighter on a
    // dark background, darker on a light one, and at least minimum apart.
    bool reads(bool dark, double minimum) const {
        const bool lighterInk = luminance(ink) > luminance(background);
        return lighterInk == dark && contrast(ink, background) >= minimum;
    }
};

std::ostream& operator<<(std::ostream& out, const Patch& patch) {
    return out << patch.background.name().toStdString() << " under " << patch.ink.name().toStdString();
}

Patch patch(const QImage& shot, const QRect& area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.valid(x, y)) ++counts[shot.pixel(x, y) | 0xff000000];
    if (counts.isEmpty()) return {};
    QRgb background = counts.constBegin().key();
    for (auto entry = counts.cbegin(); entry != counts.cend(); ++entry)
        if (entry.value() > counts.value(background)) background = entry.key();
    QColor ink(background);
    for (auto entry = counts.cbegin(); entry != counts.cend(); ++entry)
        if (contrast(QColor(entry.key()), QColor(background)) > contrast(ink, QColor(background))) ink = entry.key();
    return {QColor(background), ink};
}

// What the editor shows now: the inspector's panel with its title and its
// secondary help text, and a toolbar symbol on the toolbar.
struct EditorLook {
    Patch panel;
    Patch title;
    Patch secondary;
    Patch glyph;
};

QLabel* labelStartingWith(QWidget& window, const QString& text) {
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->text().startsWith(text) && label->isVisible()) return label;
    return nullptr;
}

EditorLook look(AppDelegate& delegate) {
    EditorWindow& editor = *delegate.session().editor();
    // The X server's pixels of the window.
    const QImage shot = editor.screen()->grabWindow(editor.winId()).toImage();
    const double scale = editor.devicePixelRatioF();
    const auto area = [&](const QWidget* widget) {
        if (!widget) return QRect();
        const QRectF points(widget->mapTo(&editor, QPoint()), widget->size());
        return QRectF(points.topLeft() * scale, points.size() * scale).toAlignedRect();
    };
    EditorToolbar* toolbar = delegate.session().toolbar();
    return {patch(shot, area(editor.findChild<QWidget*>(QStringLiteral("inspector")))),
            patch(shot, area(labelStartingWith(editor, QStringLiteral("Annotation")))),
            patch(shot, area(labelStartingWith(editor, QStringLiteral("Choose a tool")))),
            patch(shot, area(toolbar->widgetForAction(toolbar->item(QStringLiteral("open")))))};
}

std::ostream& operator<<(std::ostream& out, const EditorLook& look) {
    return out << "panel " << look.panel << ", title " << look.title << ", secondary " << look.secondary << ", toolbar "
               << look.glyph;
}

bool readable(const EditorLook& look, bool dark) {
    const double panel = look.panel.background.lightnessF();
    return (dark ? panel < 0.3 : panel > 0.8) && look.title.reads(dark, 7) && look.secondary.reads(dark, 2) &&
           look.glyph.reads(dark, 4.5);
}

// Waits until the editor is readable in the scheme; says what it shows when not.
testing::AssertionResult becomes(AppDelegate& delegate, bool dark) {
    EditorLook last;
    if (QTest::qWaitFor([&] { return readable(last = look(delegate), dark); }, TestSupport::stateDeadline))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not readable in " << (dark ? "dark" : "light") << ": " << last;
}

struct OpenEditor : DelegateFixture {
    explicit OpenEditor(AppAppearance mode) {
        AppAppearance::apply(mode);
        delegate->shell().buildMenus();
        delegate->session().buildEditorWindow();
        delegate->session().openTestImage();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(delegate->session().editor(), TestSupport::stateDeadline));
    }
};

TEST(LiveAppearance, SystemFollowsThePortalsColourSchemeAsItChanges) {
    PortalSettingsService portal({appearance, scheme, QStringLiteral("u:1")});
    OpenEditor fixture(AppAppearance::system);
    ASSERT_TRUE(becomes(*fixture.delegate, true));
    portal.set(appearance, scheme, QStringLiteral("u:2"));
    ASSERT_TRUE(becomes(*fixture.delegate, false));
    portal.set(appearance, scheme, QStringLiteral("u:1"));
    ASSERT_TRUE(becomes(*fixture.delegate, true));
}

TEST(LiveAppearance, WithoutAPreferenceOfThePortalTheGtkThemeDecides) {
    XSettingsManager manager({{"Net/ThemeName", QStringLiteral("Adwaita-dark")}});
    PortalSettingsService portal({appearance, scheme, QStringLiteral("u:0")});
    OpenEditor fixture(AppAppearance::system);
    ASSERT_TRUE(becomes(*fixture.delegate, true));
    // The portal's preference comes first.
    portal.set(appearance, scheme, QStringLiteral("u:2"));
    ASSERT_TRUE(becomes(*fixture.delegate, false));
    portal.set(appearance, scheme, QStringLiteral("u:0"));
    ASSERT_TRUE(becomes(*fixture.delegate, true));
    manager.publish({{"Net/ThemeName", QStringLiteral("Adwaita")}});
    ASSERT_TRUE(becomes(*fixture.delegate, false));
}

// Whether the tray acknowledges a copy now with its symbol drawn on
// (animated) rather than shown at once.
bool acknowledgesAnimated(CaptureFeedbackController& feedback) {
    feedback.acknowledge(CaptureAcknowledgement::copied, false);
    const bool animated = feedback.menuImage().symbol().effect() == SymbolView::Effect::heldUndrawn;
    feedback.reset(true);
    return animated;
}

TEST(LiveMotion, TheDesktopsAnimationSettingReachesTheTrayAcknowledgement) {
    const QString interface = QStringLiteral("org.gnome.desktop.interface");
    const QString animations = QStringLiteral("enable-animations");
    // The portal's answer with animations on is known by its dark scheme.
    PortalSettingsService portal(
        {interface, animations, QStringLiteral("b:true"), appearance, scheme, QStringLiteral("u:1")});
    OpenEditor fixture(AppAppearance::system);
    ASSERT_TRUE(becomes(*fixture.delegate, true));
    CaptureFeedbackController& feedback = fixture.delegate->captureFeedback();
    EXPECT_TRUE(acknowledgesAnimated(feedback));

    portal.set(interface, animations, QStringLiteral("b:false"));
    ASSERT_TRUE(QTest::qWaitFor([] { return MotionPreference::shared().reduceMotion(); }, TestSupport::stateDeadline));
    EXPECT_FALSE(acknowledgesAnimated(feedback));
    portal.set(interface, animations, QStringLiteral("b:true"));
    ASSERT_TRUE(QTest::qWaitFor([] { return !MotionPreference::shared().reduceMotion(); }, TestSupport::stateDeadline));
    EXPECT_TRUE(acknowledgesAnimated(feedback));
}

struct SwitchRow {
    std::string name;
    AppAppearance from;
    AppAppearance to;
};

class SettingsAppearance : public testing::TestWithParam<SwitchRow> {};

TEST_P(SettingsAppearance, ChoosingAnotherRestylesTheOpenEditorAtOnce) {
    const SwitchRow& row = GetParam();
    OpenEditor fixture(row.from);
    ASSERT_TRUE(becomes(*fixture.delegate, row.from == AppAppearance::dark));
    fixture.delegate->shell().showSettings();
    SettingsController& settings = *fixture.delegate->shell().settingsController();
    auto* picker = settings.findChild<QComboBox*>(u"appearancePicker"_qs);
    ASSERT_TRUE(picker);
    picker->setCurrentIndex(int(row.to));
    emit picker->activated(int(row.to));
    EXPECT_EQ(fixture.delegate->preferences().appearanceMode(), row.to);
    // Out of the way of the editor's pixels.
    settings.close();
    ASSERT_TRUE(becomes(*fixture.delegate, row.to == AppAppearance::dark));
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsAppearance,
                         testing::Values(SwitchRow{"lightToDark", AppAppearance::light, AppAppearance::dark},
                                         SwitchRow{"darkToLight", AppAppearance::dark, AppAppearance::light}),
                         TestSupport::RowName());

} // namespace
