/*
 * Finds what a key types without modifiers by building an xkbcommon context, keymap and state
 * afresh on each call. The keymap and state come as a pair from the X server's core keyboard, or
 * from the default layout when a step of that fails. The smart pointers drop their references on
 * every return path.
 */
#include "platform/KeyboardLayout.h"

#include <QGuiApplication>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace {

struct ContextFree {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapFree {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct StateFree {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

using Keymap = std::unique_ptr<xkb_keymap, KeymapFree>;
using State = std::unique_ptr<xkb_state, StateFree>;

// The X server's keymap and state when there is one; read at each call, so a
// layout switched meanwhile is taken into account.
std::pair<Keymap, State> currentKeyboard(xkb_context* context) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
        const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        if (device >= 0) {
            Keymap keymap(xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
            if (keymap) {
                State state(xkb_x11_state_new_from_device(keymap.get(), connection, device));
                if (state) return {std::move(keymap), std::move(state)};
            }
        }
    }
    // Null names select xkbcommon's defaults. The new state follows no device, so it stays in its
    // first group.
    Keymap keymap(xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
    State state(keymap ? xkb_state_new(keymap.get()) : nullptr);
    return {std::move(keymap), std::move(state)};
}

} // namespace

QString KeyboardLayout::unmodifiedText(quint32 keycode) {
    std::unique_ptr<xkb_context, ContextFree> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context) return {};
    const auto [keymap, state] = currentKeyboard(context.get());
    if (!keymap || !state) return {};
    // Invalid when the keymap has no such key or the key has no groups.
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), keycode);
    if (layout == XKB_LAYOUT_INVALID) return {};
    const xkb_keysym_t* symbols = nullptr;
    // Level 0 is the one without Shift. The symbols belong to the keymap and must not be freed or
    // outlive it.
    const int count = xkb_keymap_key_get_syms_by_level(keymap.get(), keycode, layout, 0, &symbols);
    QString text;
    for (int i = 0; i < count; ++i) {
        char utf8[64];
        // The result counts the closing null byte; zero means a symbol without text, such as
        // Shift, and a negative one a buffer too small.
        if (xkb_keysym_to_utf8(symbols[i], utf8, sizeof utf8) > 0) text += QString::fromUtf8(utf8);
    }
    return text;
}
