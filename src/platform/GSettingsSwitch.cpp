#include "platform/GSettingsSwitch.h"

// GLib names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

void keyChanged(GSettings*, const char*, gpointer owner) { emit static_cast<GSettingsSwitch*>(owner)->changed(); }

bool isBoolean(GSettingsSchema* schema, const QByteArray& key) {
    if (!g_settings_schema_has_key(schema, key.constData())) return false;
    GSettingsSchemaKey* found = g_settings_schema_get_key(schema, key.constData());
    const bool boolean = g_variant_type_equal(g_settings_schema_key_get_value_type(found), G_VARIANT_TYPE_BOOLEAN);
    g_settings_schema_key_unref(found);
    return boolean;
}

} // namespace

GSettingsSwitch::GSettingsSwitch(const QByteArray& schema, const QByteArray& key, QObject* parent)
    : QObject(parent), m_key(key) {
    // GLib ends the process when asked for a schema it does not have.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* found = source ? g_settings_schema_source_lookup(source, schema.constData(), TRUE) : nullptr;
    if (!found) return;
    if (isBoolean(found, m_key)) {
        m_settings = g_settings_new_full(found, nullptr, nullptr);
        g_signal_connect(m_settings, QByteArray("changed::" + m_key).constData(), G_CALLBACK(keyChanged), this);
        // GSettings announces changes only of keys read since the handler was connected.
        value();
    }
    g_settings_schema_unref(found);
}

GSettingsSwitch::~GSettingsSwitch() {
    if (!m_settings) return;
    g_signal_handlers_disconnect_by_data(m_settings, this);
    g_object_unref(m_settings);
}

std::optional<bool> GSettingsSwitch::value() const {
    if (!m_settings) return std::nullopt;
    return g_settings_get_boolean(m_settings, m_key.constData()) != FALSE;
}
