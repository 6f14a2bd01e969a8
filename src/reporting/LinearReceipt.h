#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// Proof that a report became a tracker issue.
struct LinearReceipt {
    // The identifier in the tracker: the report's identity.
    QString id;
    // The human issue key: the team's key, a hyphen and the number.
    QString identifier;
    // The web address.
    QString url;

    bool operator==(const LinearReceipt&) const = default;

    QJsonObject toJson() const;
    // Requires the text members "id", "identifier" and "url" and ignores any
    // other; throws DecodingError.
    static LinearReceipt fromJson(const QJsonValue& value);

    // The address when it is an https address on webHost, with no
    // port and no user or password; nothing otherwise. Checked again before a
    // stored receipt is opened, since the file may have been changed since.
    std::optional<QUrl> link(const QString& webHost) const;
};
