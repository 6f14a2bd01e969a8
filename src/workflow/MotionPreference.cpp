/*
 * Holds one reduced-motion flag and signals each time it is set; a preference made from the
 * desktop feeds the desktop's changes through the same setter.
 */
#include "workflow/MotionPreference.h"

#include "platform/DesktopSettings.h"

#include <QCoreApplication>
#include <QPointer>

MotionPreference::MotionPreference(DesktopSettings& desktop, QObject* parent)
    : QObject(parent), m_reduceMotion(!desktop.animationsEnabled()) {
    connect(&desktop, &DesktopSettings::animationsChanged, this,
            [this, &desktop] { setReduceMotion(!desktop.animationsEnabled()); });
}

MotionPreference& MotionPreference::shared() {
    static QPointer<MotionPreference> instance;
    // The pointer turns null when the application object deletes the instance, so a later call
    // makes a new one.
    if (instance) return *instance;
    const QByteArray forced = qgetenv("VANTREL_REDUCE_MOTION");
    // Other values, such as "true" or an empty string, count as no override.
    if (forced == "1" || forced == "0")
        instance = new MotionPreference(forced == "1", QCoreApplication::instance());
    else
        instance = new MotionPreference(DesktopSettings::shared(), QCoreApplication::instance());
    return *instance;
}

void MotionPreference::setReduceMotion(bool reduceMotion) {
    m_reduceMotion = reduceMotion;
    emit changed();
}
