#pragma once

#include <QString>

#include <optional>

// The user's personal tracker key, kept in exactly one item of the desktop's
// keyring (the Secret Service's default collection) and nowhere else: never in
// settings, a report or a log. Without a keyring the key cannot be stored at
// all; there is no other place for it. Synchronous; throws ReportError.
namespace LinearKeychain {

inline const QString service = QStringLiteral("local.vantrel.mac.linear");
inline const QString account = QStringLiteral("personal-api-key");

// Stores key in the item, replacing the value of an existing one.
void saveKey(const QString& key);
// Removes the item; removing one that is not there succeeds.
void deleteKey();
// The stored key exactly as saved; nothing when no item exists. A locked
// keyring is not unlocked here (no prompt appears): reading then fails.
std::optional<QString> readKey();

} // namespace LinearKeychain
