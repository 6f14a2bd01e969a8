/*
 * Reduces several desktop sources to two booleans, dark scheme and animations. The constructor
 * opens the sources, reads both answers once and only then connects their change signals to
 * update(). Whichever source reports a change, update() reads both answers afresh through the two
 * read functions, which try the sources in order, and signals only an answer that came out
 * different.
 */
#include "platform/DesktopSettings.h"

#include "document/LabError.h"
#include "platform/GSettingsSwitch.h"
#include "platform/PortalSettings.h"
#include "platform/XSettings.h"

#include <QGuiApplication>
#include <QPointer>

namespace {

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString colourSchemeKey = QStringLiteral("color-scheme");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal's colour-scheme values; 0 says the desktop has no preference.
constexpr uint preferDark = 1;
constexpr uint preferLight = 2;

// Keeps out values that merely convert to a number: a string "1" would pass toUInt() as 1 and be
// taken for a preference.
bool isInteger(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UInt:
    case QMetaType::Int:
        return true;
    default:
        return false;
    }
}

} // namespace

DesktopSettings& DesktopSettings::shared() {
    // QPointer turns null when the application object deletes its child, so a later call makes a
    // new instance instead of returning a dangling one.
    static QPointer<DesktopSettings> instance;
    if (!instance) instance = new DesktopSettings(QGuiApplication::instance());
    return *instance;
}

DesktopSettings::DesktopSettings(QObject* parent)
    : QObject(parent), m_portal(std::make_unique<PortalSettings>(QStringList{appearanceNamespace, interfaceNamespace})),
      m_gnomeAnimations(std::make_unique<GSettingsSwitch>("org.gnome.desktop.interface", "enable-animations")) {
    // On other platforms m_xsettings stays null, which both read functions check for.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        try {
            m_xsettings = std::make_unique<XSettings>();
        } catch (const LabError&) {
            // Qt reached the display a moment ago; should it be gone now, there
            // are no XSETTINGS to read and the other sources decide.
        }
    }
    // Sets the values that update() compares against; without this, the first change of any source
    // could signal a difference from the member defaults.
    m_prefersDark = readPrefersDark();
    m_animationsEnabled = readAnimationsEnabled();
    connect(m_portal.get(), &PortalSettings::changed, this, &DesktopSettings::update);
    if (m_xsettings) connect(m_xsettings.get(), &XSettings::changed, this, &DesktopSettings::update);
    connect(m_gnomeAnimations.get(), &GSettingsSwitch::changed, this, &DesktopSettings::update);
}

// Defined here, where the source classes are complete: the header only declares them, and
// unique_ptr needs the full type to delete.
DesktopSettings::~DesktopSettings() = default;

void DesktopSettings::update() {
    const bool prefersDark = readPrefersDark();
    const bool animationsEnabled = readAnimationsEnabled();
    const bool schemeChanged = prefersDark != m_prefersDark;
    const bool animationsChanged = animationsEnabled != m_animationsEnabled;
    // Both members are stored before either signal goes out, so a slot that reads both getters
    // sees the new pair.
    m_prefersDark = prefersDark;
    m_animationsEnabled = animationsEnabled;
    if (schemeChanged) emit colourSchemeChanged();
    // The local boolean of the same name hides the signal, hence this->.
    if (animationsChanged) emit this->animationsChanged();
}

bool DesktopSettings::readPrefersDark() const {
    const QVariant scheme = m_portal->value(appearanceNamespace, colourSchemeKey);
    // A portal value of 0 falls through to the theme name: 0 with "Adwaita-dark" gives true, while
    // 2 with the same theme gives false here.
    if (isInteger(scheme) && (scheme.toUInt() == preferDark || scheme.toUInt() == preferLight))
        return scheme.toUInt() == preferDark;
    const QVariant theme = m_xsettings ? m_xsettings->values().value("Net/ThemeName") : QVariant();
    if (theme.typeId() == QMetaType::QString) return theme.toString().contains(u"dark", Qt::CaseInsensitive);
    return false;
}

bool DesktopSettings::readAnimationsEnabled() const {
    const QVariant portal = m_portal->value(interfaceNamespace, animationsKey);
    // The type is tested, not the truth: a stored false ends the search, and only a missing or
    // differently typed value moves on to the next source.
    if (portal.typeId() == QMetaType::Bool) return portal.toBool();
    const QVariant xsettings = m_xsettings ? m_xsettings->values().value("Gtk/EnableAnimations") : QVariant();
    if (xsettings.typeId() == QMetaType::Int) return xsettings.toInt() != 0;
    return m_gnomeAnimations->value().value_or(true);
}
