#include "platform/ScreenChanges.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <xcb/randr.h>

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
    connect(application, &QGuiApplication::primaryScreenChanged, this, &ScreenChanges::post);

    const auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                          ? application->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    if (x11 && x11->connection()) {
        const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x11->connection(), &xcb_randr_id);
        if (randr && randr->present) {
            m_randrEvents = randr->first_event;
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
}

ScreenChanges::~ScreenChanges() {
    if (m_randrEvents >= 0) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void ScreenChanges::post() { emit changed(); }

void ScreenChanges::watch(QScreen* screen) { connect(screen, &QScreen::geometryChanged, this, &ScreenChanges::post); }

bool ScreenChanges::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const int type = static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f;
    if (type == m_randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_randrEvents + XCB_RANDR_NOTIFY) post();
    return false;
}
