#include "platform/ScreenChanges.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/randr.h>

ScreenChanges& ScreenChanges::instance() {
    static ScreenChanges changes;
    return changes;
}

ScreenChanges::ScreenChanges() {
    m_notice.setSingleShot(true);
    m_notice.setInterval(0);
    connect(&m_notice, &QTimer::timeout, this, &ScreenChanges::changed);
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        m_notice.start();
    });
    connect(qApp, &QGuiApplication::screenRemoved, &m_notice, qOverload<>(&QTimer::start));
    connect(qApp, &QGuiApplication::primaryScreenChanged, &m_notice, qOverload<>(&QTimer::start));

    if (const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x11->connection(), &xcb_randr_id);
        if (randr && randr->present) {
            m_randrEvents = randr->first_event;
            qApp->installNativeEventFilter(this);
        }
    }
}

void ScreenChanges::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, &m_notice, qOverload<>(&QTimer::start));
}

bool ScreenChanges::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const int type = static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f;
    if (type == m_randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_randrEvents + XCB_RANDR_NOTIFY)
        m_notice.start();
    return false;
}
