#pragma once

#include <QJsonObject>
#include <QString>

// A team of the issue tracker that a key can see.
struct LinearTeam {
    // The tracker's identifier of the team.
    QString id;
    // Shown to the user.
    QString name;
    // The team's issue-key prefix, such as "VTL".
    QString key;

    bool operator==(const LinearTeam&) const = default;

    QJsonObject toJson() const;
    // Requires the text members "id", "name" and "key" and ignores any
    // other; throws DecodingError.
    static LinearTeam fromJson(const QJsonValue& value);
};
