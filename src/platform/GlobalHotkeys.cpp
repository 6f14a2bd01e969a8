#include "platform/GlobalHotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>

namespace {

// The modifiers a grab is made for; Lock and Num Lock are added by the grab
// variants and ignored when a press is matched.
constexpr quint16 modifierKeys = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 |
                                 XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

// The modifier bit that Num Lock sets in this server's keymap, or 0.
quint16 findNumLockMask(xcb_connection_t* connection) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(symbols, XKB_KEY_Num_Lock);
    xcb_key_symbols_free(symbols);
    if (!numLockCodes) return 0;
    quint16 mask = 0;
    xcb_get_modifier_mapping_reply_t* mapping =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (mapping) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (xcb_keycode_t* numLock = numLockCodes; code != 0 && *numLock != XCB_NO_SYMBOL; ++numLock) {
                    if (*numLock == code) mask |= quint16(1u << modifier);
                }
            }
        }
        free(mapping);
    }
    free(numLockCodes);
    return mask;
}

// Waits until the server has handled every request sent so far, so a key let go
// is free for other clients as soon as this returns.
void sync(xcb_connection_t* connection) {
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

class GlobalHotkeys::Filter : public QAbstractNativeEventFilter {
public:
    explicit Filter(const GlobalHotkeys& owner) : m_owner(owner) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const quint8 type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        if (type == XCB_KEY_RELEASE) {
            m_lastRelease = {key->detail, key->time};
            return false;
        }
        // Each auto-repeat of a held key comes as a release and a press with
        // the same time (Qt's connection does not ask for detectable
        // auto-repeat). A repeat of a hot key is taken, so it reaches nobody,
        // and does nothing: one press is one action.
        const bool repeat = m_lastRelease.keycode == key->detail && m_lastRelease.time == key->time;
        return repeat ? m_owner.isHotKey(key->detail, key->state) : m_owner.handlePress(key->detail, key->state);
    }

private:
    struct Release {
        quint8 keycode = 0;
        xcb_timestamp_t time = 0;
    };

    const GlobalHotkeys& m_owner;
    Release m_lastRelease;
};

std::unique_ptr<GlobalHotkeys> GlobalHotkeys::install(Handler handler) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) return nullptr;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return std::unique_ptr<GlobalHotkeys>(new GlobalHotkeys(connection, screen->root, std::move(handler)));
}

GlobalHotkeys::GlobalHotkeys(xcb_connection_t* connection, quint32 root, Handler handler)
    : m_connection(connection), m_root(root), m_numLockMask(findNumLockMask(connection)), m_handler(std::move(handler)),
      m_filter(std::make_unique<Filter>(*this)) {
    QCoreApplication::instance()->installNativeEventFilter(m_filter.get());
}

GlobalHotkeys::~GlobalHotkeys() {
    // The X connection belongs to the application and ends with it.
    if (!QCoreApplication::instance()) return;
    for (const Grab& grab : m_grabs)
        ungrab(grab.keycode, grab.modifiers);
    sync(m_connection);
    QCoreApplication::instance()->removeNativeEventFilter(m_filter.get());
}

std::vector<quint16> GlobalHotkeys::lockVariants(quint16 modifiers) const {
    std::vector<quint16> variants{modifiers, quint16(modifiers | XCB_MOD_MASK_LOCK)};
    if (m_numLockMask != 0 && (modifiers & m_numLockMask) == 0) {
        variants.push_back(modifiers | m_numLockMask);
        variants.push_back(modifiers | m_numLockMask | XCB_MOD_MASK_LOCK);
    }
    return variants;
}

std::optional<GlobalHotkeys::Refusal> GlobalHotkeys::registerHotKey(quint8 keycode, quint16 modifiers,
                                                                    Identity identity, Ref& ref) {
    const std::vector<quint16> variants = lockVariants(modifiers);
    std::vector<xcb_void_cookie_t> cookies;
    for (const quint16 variant : variants) {
        cookies.push_back(
            xcb_grab_key_checked(m_connection, 1, m_root, variant, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    std::optional<Refusal> refusal;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            // The root window and the modifiers are always valid, so a grab is
            // refused only because another client holds it or, with a value
            // error, for a keycode outside the server's keyboard.
            if (!refusal)
                refusal = error->error_code == XCB_ACCESS ? Refusal::heldByAnotherClient : Refusal::notOnKeyboard;
            free(error);
        }
    }
    if (refusal) {
        // Ungrabbing a combination another client holds leaves that grab alone.
        ungrab(keycode, modifiers);
        sync(m_connection);
        return refusal;
    }
    ref = m_nextRef++;
    m_grabs.push_back({ref, keycode, modifiers, identity});
    return std::nullopt;
}

void GlobalHotkeys::unregisterHotKey(Ref ref) {
    const auto grab = std::find_if(m_grabs.begin(), m_grabs.end(), [ref](const Grab& g) { return g.ref == ref; });
    if (grab == m_grabs.end()) return;
    ungrab(grab->keycode, grab->modifiers);
    sync(m_connection);
    m_grabs.erase(grab);
}

void GlobalHotkeys::ungrab(quint8 keycode, quint16 modifiers) {
    for (const quint16 variant : lockVariants(modifiers))
        xcb_ungrab_key(m_connection, keycode, m_root, variant);
}

const GlobalHotkeys::Grab* GlobalHotkeys::grabFor(quint8 keycode, quint16 state) const {
    const quint16 held = state & modifierKeys & ~m_numLockMask;
    const auto grab = std::find_if(m_grabs.begin(), m_grabs.end(), [&](const Grab& candidate) {
        return candidate.keycode == keycode && candidate.modifiers == held;
    });
    return grab == m_grabs.end() ? nullptr : &*grab;
}

bool GlobalHotkeys::isHotKey(quint8 keycode, quint16 state) const { return grabFor(keycode, state) != nullptr; }

bool GlobalHotkeys::handlePress(quint8 keycode, quint16 state) const {
    const Grab* grab = grabFor(keycode, state);
    return grab && m_handler(grab->identity);
}
