/*
 * Sets the palette of the whole application from the chosen mode. apply records the mode, makes
 * sure the desktop is being followed, then sets the palette. The listener reads the recorded mode
 * when the colour scheme changes, so a fixed light or dark choice is left alone. Both palettes are
 * built on first use and handed out by reference.
 */
#include "settings/AppAppearance.h"
#include "document/RawValues.h"
#include "platform/DesktopSettings.h"

#include <QApplication>
#include <QHash>
#include <QPalette>
#include <QPointer>

namespace {

struct Entry {
    const char16_t* rawValue;
    const char16_t* title;
};

// Indexed by the Case value, so the rows must keep the enum's order: system is 0, light 1 and dark
// 2. A new case needs its row at the same place.
constexpr std::array<Entry, 3> entries{{
    {u"system", u"System"},
    {u"light", u"Light"},
    {u"dark", u"Dark"},
}};

// lightPalette and darkPalette fill this by position, so a field moved or inserted here shifts the
// colours of both unless their lists change too.
struct Colours {
    QRgb window, text, base, alternateBase, button, highlight, highlightedText, link, disabledText, toolTipBase;
    // Notes, captions and status lines: quieter than the text, yet readable
    // (at least 4.5:1) on the window, the fields and the grouped rows.
    QRgb secondaryText;
};

QPalette palette(const Colours& c) {
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.text);
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::AlternateBase, c.alternateBase);
    palette.setColor(QPalette::ToolTipBase, c.toolTipBase);
    palette.setColor(QPalette::ToolTipText, c.text);
    palette.setColor(QPalette::PlaceholderText, c.secondaryText);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::Button, c.button);
    palette.setColor(QPalette::ButtonText, c.text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Highlight, c.highlight);
    palette.setColor(QPalette::HighlightedText, c.highlightedText);
    palette.setColor(QPalette::Link, c.link);
    palette.setColor(QPalette::LinkVisited, c.link);
    // The bevel shades follow from the button colour by scaling its brightness. The dark palette's
    // button has brightness 60, which gives 90 for Light and 30 for Dark; the light palette's 232
    // would pass 255, so Light and Midlight end as white.
    palette.setColor(QPalette::Light, QColor(c.button).lighter(150));
    palette.setColor(QPalette::Midlight, QColor(c.button).lighter(125));
    palette.setColor(QPalette::Mid, QColor(c.button).darker(150));
    palette.setColor(QPalette::Dark, QColor(c.button).darker(200));
    palette.setColor(QPalette::Shadow, Qt::black);
    // Has to come after the calls above: setColor without a group sets every group, and would
    // overwrite these disabled colours.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, c.disabledText);
    }
    return palette;
}

const QPalette& lightPalette() {
    static const QPalette light = palette({0xffefefef, 0xff1d1d1f, 0xffffffff, 0xfff5f5f5, 0xffe8e8e8, 0xff2f7cf6,
                                           0xffffffff, 0xff0a5fd6, 0xff9a9a9a, 0xffffffdc, 0xff636367});
    return light;
}

const QPalette& darkPalette() {
    static const QPalette dark = palette({0xff2b2b2d, 0xfff2f2f2, 0xff1e1e20, 0xff2a2a2c, 0xff3a3a3c, 0xff2f7cf6,
                                          0xffffffff, 0xff5ea2ff, 0xff7a7a7a, 0xff3a3a3c, 0xffa5a5aa});
    return dark;
}

// The mode last applied: while it is system, the desktop's colour scheme
// decides, and a change of it repaints the application at once.
AppAppearance appliedMode = AppAppearance::system;

const QPalette& paletteFor(AppAppearance mode) {
    switch (mode) {
    case AppAppearance::light:
        return lightPalette();
    case AppAppearance::dark:
        return darkPalette();
    case AppAppearance::system:
        // Only system leaves the switch, and the desktop is asked anew on each call.
        break;
    }
    return DesktopSettings::shared().prefersDark() ? darkPalette() : lightPalette();
}

// Connects once for each DesktopSettings object. Without the early return every apply would add a
// connection, and one scheme change would set the palette several times. The QPointer turns null
// when its object is destroyed, so a later instance is connected afresh.
void followDesktop() {
    static QPointer<DesktopSettings> followed;
    DesktopSettings& desktop = DesktopSettings::shared();
    if (followed == &desktop) return;
    followed = &desktop;
    QObject::connect(&desktop, &DesktopSettings::colourSchemeChanged, &desktop, [] {
        if (appliedMode == AppAppearance::system) QApplication::setPalette(paletteFor(appliedMode));
    });
}

} // namespace

const std::array<AppAppearance, 3>& AppAppearance::allCases() {
    static const auto cases = casesInOrder<AppAppearance, 3>();
    return cases;
}

std::optional<AppAppearance> AppAppearance::fromRawValue(QStringView rawValue) {
    return caseWithRawValue(allCases(), rawValue);
}

QString AppAppearance::rawValue() const { return QString::fromUtf16(entries[m_value].rawValue); }

QString AppAppearance::title() const { return QString::fromUtf16(entries[m_value].title); }

void AppAppearance::apply(AppAppearance mode) {
    // Recorded before the connection is made, so the listener finds the new mode whenever it runs.
    appliedMode = mode;
    followDesktop();
    QApplication::setPalette(paletteFor(mode));
}

// Hashes the raw value's text; equal modes share one raw value, so they hash alike.
size_t qHash(AppAppearance appearance, size_t seed) { return qHash(appearance.rawValue(), seed); }
