#include "platform/ScreenChanges.h"

#include <QGuiApplication>
#include <QScreen>

ScreenChanges& ScreenChanges::instance() {
    static ScreenChanges changes;
    return changes;
}

ScreenChanges::ScreenChanges() {
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        emit changed();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &ScreenChanges::changed);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &ScreenChanges::changed);
}

void ScreenChanges::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &ScreenChanges::changed);
}
