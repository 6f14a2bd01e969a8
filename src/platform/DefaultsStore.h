#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

// The user's settings: a named suite of typed values kept in one JSON file
// under the settings folder, with registered defaults held in memory. Every
// value keeps its type (a Boolean never reads as an integer, data never as a
// string), so readers can tell a usable value from a stale one.
//
// Supported values: bool, integers (up to 2^53), double, QString, QByteArray,
// and lists and maps of those. A file that cannot be read at all is moved
// aside (".corrupt"); one with entries that cannot be read keeps the others,
// and a copy of it is kept aside before it is written again. A symbolic link
// in the file's place is followed to a regular file this user owns; any other
// link counts as a file that cannot be read. Main thread only.
//
// Everything that shows a setting (the tray menu, the hot keys, an open
// Settings window) watches one suite through changed(), so a value changed
// through any of them reaches the others.
class DefaultsStore : public QObject {
    Q_OBJECT

public:
    // The suite of the user's own settings.
    static std::shared_ptr<DefaultsStore> standard();
    // A named suite; every caller naming the same suite in this process shares
    // one store. Names are letters, digits, '.', '-' and '_'; anything else
    // throws LabError.
    static std::shared_ptr<DefaultsStore> suite(const QString& name);
    // A store of the suite read from its file now and shared with nobody: what
    // the next run will find.
    static std::shared_ptr<DefaultsStore> fromFile(const QString& name);
    // Forgets every stored value of a suite and deletes its file.
    static void removeSuite(const QString& name);

    const QString& name() const { return m_name; }

    // Values readers get for keys that hold nothing; never stored.
    void registerDefaults(const QVariantMap& defaults);

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant object(const QString& key) const;
    bool hasStoredValue(const QString& key) const { return m_values.contains(key); }
    // Typed reads: a value only when the key holds one of exactly that type.
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    // Stores value and writes the suite's file; an invalid or null value
    // removes the key. When the value cannot be stored or the file cannot be
    // written, throws LabError and nothing changes, so what readers see is
    // what the next run will find. A write that changes no stored value
    // writes nothing.
    void set(const QString& key, const QVariant& value);
    // Stores several values, as set does each, with one write: all or none.
    void setValues(const QVariantMap& values);
    void remove(const QString& key);

signals:
    // After a write or a removal of the suite, with the keys whose stored
    // value changed; never for a write that failed or changed nothing.
    void changed(const QStringList& keys);

private:
    explicit DefaultsStore(QString name);

    QString filePath() const;
    void load();
    void write(const QVariantMap& values) const;

    QString m_name;
    QVariantMap m_values;
    QVariantMap m_registered;
};
