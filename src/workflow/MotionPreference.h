#pragma once

#include <QObject>

class DesktopSettings;

// Whether the user asked for reduced motion: set by whoever makes it, or
// following the desktop's animation setting. Every change of the setting is
// announced, whether or not this value changed.
class MotionPreference : public QObject {
    Q_OBJECT
public:
    explicit MotionPreference(bool reduceMotion = false, QObject* parent = nullptr)
        : QObject(parent), m_reduceMotion(reduceMotion) {}
    // Reduced exactly while the desktop has animations turned off.
    explicit MotionPreference(DesktopSettings& desktop, QObject* parent = nullptr);

    // The application's preference, made on first use and owned by the
    // application object: the desktop's (DesktopSettings::shared()), unless
    // VANTREL_REDUCE_MOTION overrides it ("1" reduces, "0" animates). Main thread.
    static MotionPreference& shared();

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);

signals:
    void changed();

private:
    bool m_reduceMotion;
};
