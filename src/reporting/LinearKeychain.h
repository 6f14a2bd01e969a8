#pragma once

#include <QString>

#include <optional>

struct _GCancellable;

// Ends a keyring call from another thread: the call then fails as a refusal
// of the keyring would. Cancelling more than once does nothing more.
class KeyringCancel {
public:
    KeyringCancel();
    ~KeyringCancel();
    KeyringCancel(const KeyringCancel&) = delete;
    KeyringCancel& operator=(const KeyringCancel&) = delete;

    void cancel() const;
    _GCancellable* handle() const { return m_cancellable; }

private:
    _GCancellable* m_cancellable;
};

// The user's personal tracker key, kept in exactly one item of the desktop's
// keyring (the Secret Service's default collection) and nowhere else: never in
// settings, a report or a log. Without a keyring the key cannot be stored at
// all; there is no other place for it. Synchronous, so a keyring that asks to
// be unlocked or does not answer holds the calling thread until cancel is
// cancelled (KeyringCalls runs them bounded, off the main thread); throws
// ReportError.
namespace LinearKeychain {

inline const QString service = QStringLiteral("local.vantrel.mac.linear");
inline const QString account = QStringLiteral("personal-api-key");

// Stores key in the item, replacing the value of an existing one.
void saveKey(const QString& key, const KeyringCancel* cancel = nullptr);
// Removes the item; removing one that is not there succeeds.
void deleteKey(const KeyringCancel* cancel = nullptr);
// The stored key exactly as saved; nothing when no item exists. A locked
// keyring is not unlocked here (no prompt appears): reading then fails.
std::optional<QString> readKey(const KeyringCancel* cancel = nullptr);

} // namespace LinearKeychain
