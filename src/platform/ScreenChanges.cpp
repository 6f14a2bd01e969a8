#include "platform/ScreenChanges.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

ScreenChanges& ScreenChanges::shared() {
    static QPointer<ScreenChanges> instance;
    if (!instance) instance = new ScreenChanges;
    return *instance;
}

ScreenChanges::ScreenChanges() : QObject(QGuiApplication::instance()) {
    const auto* application = qGuiApp;
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(application, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        post();
    });
    connect(application, &QGuiApplication::screenRemoved, this, &ScreenChanges::post);
}

void ScreenChanges::post() { emit changed(); }

void ScreenChanges::watch(QScreen* screen) { connect(screen, &QScreen::geometryChanged, this, &ScreenChanges::post); }
