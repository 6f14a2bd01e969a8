/*
 * Funnels Qt's screen signals and the X server's RandR events into compare(), which reads the
 * displays afresh and emits changed() only when they differ from the stored layout. The
 * constructor decides once, by making m_connection or not, whether readLayout() takes the displays
 * from RandR or from Qt. The stored layout is guarded by a mutex because layout() may be called
 * from other threads.
 */
#include "platform/ScreenChanges.h"

#include "platform/X11Monitors.h"
#include "platform/XcbConnection.h"

#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>

#include <xcb/randr.h>

ScreenChanges& ScreenChanges::shared() {
    static QPointer<ScreenChanges> instance;
    // The QPointer turns null when the application object deletes the instance, so a call under a
    // later application makes a new one.
    if (!instance) instance = new ScreenChanges;
    return *instance;
}

ScreenChanges::ScreenChanges() : QObject(QGuiApplication::instance()) {
    const auto* application = qGuiApp;
    const auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                          ? application->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    if (x11 && x11->connection()) {
        const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x11->connection(), &xcb_randr_id);
        if (randr && randr->present) {
            m_connection = std::make_unique<XcbConnection>();
            // The server assigns RandR's event numbers from this base; nativeEventFilter() adds
            // the offsets to it.
            m_randrEvents = randr->first_event;
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
    // Needs m_connection settled, since readLayout() branches on it.
    m_layout = readLayout();

    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(application, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        compare();
    });
    connect(application, &QGuiApplication::screenRemoved, this, &ScreenChanges::compare);
    connect(application, &QGuiApplication::primaryScreenChanged, this, &ScreenChanges::compare);
}

// The filter's base class takes it off the event dispatcher while there is
// one; as the application object's child this goes only after the
// application object itself.
ScreenChanges::~ScreenChanges() = default;

DisplayLayout ScreenChanges::layout() const {
    const std::lock_guard lock(m_layoutMutex);
    return m_layout;
}

void ScreenChanges::post() { emit changed(); }

void ScreenChanges::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &ScreenChanges::compare);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &ScreenChanges::compare);
}

void ScreenChanges::compare() {
    // Read before locking, so that layout() does not wait on the X server. The lock ends before
    // post(), because an observer that calls layout() from its slot would deadlock on the mutex.
    DisplayLayout now = readLayout();
    {
        const std::lock_guard lock(m_layoutMutex);
        if (now == m_layout) return;
        m_layout = std::move(now);
    }
    post();
}

DisplayLayout ScreenChanges::readLayout() const {
    DisplayLayout layout;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!m_connection) {
        for (const QScreen* screen : screens) {
            const double scale = screen->devicePixelRatio();
            // Only the size is scaled: 1920x1080 at scale 2 becomes 3840x2160 at the same top
            // left. The primary goes first because ScreenSpace takes the first display as its
            // primary.
            const LaidOutDisplay display{0, QRect(screen->geometry().topLeft(), screen->geometry().size() * scale),
                                         scale};
            if (screen == QGuiApplication::primaryScreen())
                layout.prepend(display);
            else
                layout.append(display);
        }
        return layout;
    }
    // Qt names its screens after the monitors.
    QHash<xcb_atom_t, double> scales;
    for (const QScreen* screen : screens)
        scales.insert(m_connection->existingAtom(screen->name().toUtf8()), screen->devicePixelRatio());
    // A monitor Qt has not made a screen for yet counts at scale 1 until it has.
    for (const X11Monitor& monitor : listMonitors(*m_connection))
        layout.append({monitor.name, monitor.rect, scales.value(monitor.name, 1)});
    return layout;
}

bool ScreenChanges::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    // The top bit marks an event sent by another client; masking it leaves the type. Returning
    // false below lets Qt handle the event too.
    const int type = static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f;
    if (type == m_randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_randrEvents + XCB_RANDR_NOTIFY) compare();
    return false;
}
