/*
 * Stores, removes and reads one secret, the tracker key, in the session's Secret Service through
 * libsecret. Each of the three operations connects, searches by the same two attributes and then
 * acts on the items found; a failure at any step becomes a ReportError sentence, and GLib's own
 * error text is dropped. The calls block until the service answers, so the cancellation object
 * passed through them is the way to end one early from another thread. Handles with their own
 * deleters release the GLib objects on each way out.
 */
#include "reporting/LinearKeychain.h"

#include "reporting/ReportError.h"

#include <QStringDecoder>

#include <memory>

// GLib's headers name struct members "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

const QString saveFailed = QStringLiteral("Could not save the key in the keyring.");
const QString updateFailed = QStringLiteral("Could not update the key in the keyring.");
const QString removeFailed = QStringLiteral("Could not remove the key from the keyring.");
const QString readFailed = QStringLiteral("The keyring could not be read. Unlock your login keyring and try again.");

const SecretSchema& schema() {
    // Items are found by service and account alone, whoever wrote them.
    static const SecretSchema itemSchema = [] {
        SecretSchema made{};
        made.name = "local.vantrel.mac.linear";
        made.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        // Attributes left zeroed end the list: libsecret stops at the first one without a name.
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return itemSchema;
}

struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ValueRelease {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemsRelease {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct AttributesRelease {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};

using ServiceHandle = std::unique_ptr<SecretService, ObjectRelease>;
using Items = std::unique_ptr<GList, ItemsRelease>;

GCancellable* cancellable(const KeyringCancel* cancel) { return cancel ? cancel->handle() : nullptr; }

// The Secret Service of the session; throws sentence, saying that this
// computer has none, when it cannot be reached.
ServiceHandle connectedService(const QString& noServiceSentence, const KeyringCancel* cancel) {
    GError* error = nullptr;
    ServiceHandle handle(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable(cancel), &error));
    std::unique_ptr<GError, ErrorRelease> failure(error);
    if (!handle) throw ReportError(noServiceSentence);
    return handle;
}

std::unique_ptr<GHashTable, AttributesRelease> itemAttributes() {
    // The table is made without destroy functions and only borrows these bytes; being static, they
    // outlive the tables that point to them.
    static const QByteArray serviceName = LinearKeychain::service.toUtf8();
    static const QByteArray accountName = LinearKeychain::account.toUtf8();
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, gpointer("service"), gpointer(serviceName.constData()));
    g_hash_table_insert(table, gpointer("account"), gpointer(accountName.constData()));
    return std::unique_ptr<GHashTable, AttributesRelease>(table);
}

// The items of the key; nothing when the search itself fails.
std::optional<Items> findItems(SecretService* service, SecretSearchFlags flags, const KeyringCancel* cancel) {
    GError* error = nullptr;
    GList* items =
        secret_service_search_sync(service, &schema(), itemAttributes().get(), flags, cancellable(cancel), &error);
    if (error) {
        g_error_free(error);
        g_list_free_full(items, g_object_unref);
        return std::nullopt;
    }
    // An empty GList is a null pointer, so callers see two cases: an optional holding null means
    // no item, an empty optional means that the search failed.
    return Items(items);
}

} // namespace

KeyringCancel::KeyringCancel() : m_cancellable(g_cancellable_new()) {}

KeyringCancel::~KeyringCancel() { g_object_unref(m_cancellable); }

// g_cancellable_cancel may be called from another thread while a keyring call is blocked on the
// same object; a second cancel does nothing.
void KeyringCancel::cancel() const { g_cancellable_cancel(m_cancellable); }

namespace LinearKeychain {

void saveKey(const QString& key, const KeyringCancel* cancel) {
    const ServiceHandle service =
        connectedService(QStringLiteral("Could not save the key: this computer has no keyring service."), cancel);
    const QByteArray bytes = key.toUtf8();
    const std::unique_ptr<SecretValue, ValueRelease> value(
        secret_value_new(bytes.constData(), bytes.size(), "text/plain"));
    const std::optional<Items> existing = findItems(service.get(), SECRET_SEARCH_NONE, cancel);
    if (!existing) throw ReportError(updateFailed);
    GError* error = nullptr;
    // An existing item gets the new secret in place; adding is left for when none was found, so a
    // second save does not leave two items.
    if (existing->get()) {
        const bool updated =
            secret_item_set_secret_sync(SECRET_ITEM(existing->get()->data), value.get(), cancellable(cancel), &error);
        std::unique_ptr<GError, ErrorRelease> failure(error);
        if (!updated) throw ReportError(updateFailed);
        return;
    }
    const bool added =
        secret_service_store_sync(service.get(), &schema(), itemAttributes().get(), SECRET_COLLECTION_DEFAULT,
                                  "Vantrel Linear API key", value.get(), cancellable(cancel), &error);
    std::unique_ptr<GError, ErrorRelease> failure(error);
    if (!added) throw ReportError(saveFailed);
}

void deleteKey(const KeyringCancel* cancel) {
    const ServiceHandle service =
        connectedService(QStringLiteral("Could not remove the key: this computer has no keyring service."), cancel);
    const std::optional<Items> items = findItems(service.get(), SECRET_SEARCH_ALL, cancel);
    if (!items) throw ReportError(removeFailed);
    // An empty list passes straight through, so removing a key that is not there succeeds. The
    // first failure stops the loop: items before it are gone, and a later call takes up the rest.
    for (GList* item = items->get(); item; item = item->next) {
        GError* error = nullptr;
        const bool deleted = secret_item_delete_sync(SECRET_ITEM(item->data), cancellable(cancel), &error);
        std::unique_ptr<GError, ErrorRelease> failure(error);
        if (!deleted) throw ReportError(removeFailed);
    }
}

std::optional<QString> readKey(const KeyringCancel* cancel) {
    const ServiceHandle service = connectedService(
        QStringLiteral("The keyring could not be read: this computer has no keyring service."), cancel);
    const std::optional<Items> items = findItems(service.get(), SECRET_SEARCH_LOAD_SECRETS, cancel);
    if (!items) throw ReportError(readFailed);
    if (!items->get()) return std::nullopt;
    SecretItem* item = SECRET_ITEM(items->get()->data);
    // The search does not ask for unlocking, so a locked item can turn up without its secret. That
    // is a failure, not the empty result, which means that no key is stored.
    if (secret_item_get_locked(item)) throw ReportError(readFailed);
    const std::unique_ptr<SecretValue, ValueRelease> value(secret_item_get_secret(item));
    if (!value) throw ReportError(readFailed);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Stateless makes a sequence cut off at the end an error instead of holding it back for more
    // input. decode() returns a lazy result, and turning it into a QString does the decoding, so
    // hasError() has to be asked afterwards.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString key = decoder.decode(QByteArrayView(bytes, qsizetype(length)));
    if (decoder.hasError()) throw ReportError(readFailed);
    return key;
}

} // namespace LinearKeychain
