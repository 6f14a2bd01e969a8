#pragma once

#include <QObject>

#include <memory>

class GSettingsSwitch;
class PortalSettings;
class XSettings;

// What the desktop asks of applications' looks: a dark or a light colour
// scheme, and whether things may animate. Each is taken from the first source
// that has it, and followed as it changes:
// - colour scheme: the desktop portal's org.freedesktop.appearance
//   color-scheme (1 dark, 2 light); else the GTK theme's name in XSETTINGS
//   (Net/ThemeName: a dark theme names itself so, "Adwaita-dark"); else light.
// - animations: the portal's org.gnome.desktop.interface enable-animations;
//   else XSETTINGS Gtk/EnableAnimations; else GSettings'
//   org.gnome.desktop.interface enable-animations; else on.
// XSETTINGS is read only when Qt runs on X. Main thread.
class DesktopSettings : public QObject {
    Q_OBJECT
public:
    // The application-wide instance, made on first use and owned by the
    // application object.
    static DesktopSettings& shared();

    explicit DesktopSettings(QObject* parent = nullptr);
    ~DesktopSettings() override;

    bool prefersDark() const { return m_prefersDark; }
    bool animationsEnabled() const { return m_animationsEnabled; }

signals:
    void colourSchemeChanged();
    void animationsChanged();

private:
    void update();
    bool readPrefersDark() const;
    bool readAnimationsEnabled() const;

    std::unique_ptr<PortalSettings> m_portal;
    std::unique_ptr<XSettings> m_xsettings;
    std::unique_ptr<GSettingsSwitch> m_gnomeAnimations;
    bool m_prefersDark = false;
    bool m_animationsEnabled = true;
};
