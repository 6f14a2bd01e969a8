#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The privacy gate every usage event passes on its way out: only known keys,
// and only finite numbers, flags and short single-line texts. What fails is
// dropped silently.
namespace AnalyticsPrivacy {

// The keys the front end adds to every event.
const QStringList& contextKeys();
// The keys the analytics client adds to what it sends.
const QStringList& clientKeys();
// Context keys, client keys and every field wire name.
const QSet<QString>& allowedKeys();

// The entries of properties that pass isAllowedValue against allowedKeys().
QVariantMap sanitize(const QVariantMap& properties);

// Whether one entry passes: an allowed key, and a finite number or flag, or a
// text of at most 100 user-perceived characters without a line feed.
bool isAllowedValue(const QString& key, const QVariant& value, const QSet<QString>& allowed);

} // namespace AnalyticsPrivacy
