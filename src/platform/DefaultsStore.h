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
// and a copy of it is kept aside before it is written again; problem() then
// says so. A symbolic link in the file's place (a dotfile manager's) is read
// and written through while it leads to settings of ours in a regular file
// this user owns. Any other link, and a file that cannot be read and cannot
// be kept aside (a read-only settings folder), is left exactly as it is: the
// suite runs on its defaults and is held, every change refused with the
// problem's sentence, for the rest of the run. Main thread only.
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

    // What the user should read about the suite's file when it could not be
    // used as it was: set aside, left out in part, or held.
    const std::optional<QString>& problem() const { return m_problem; }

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
    // removes the key. When the value cannot be stored, the file cannot be
    // written or the suite is held, throws LabError and nothing changes, so what readers see is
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
    // Runs on what was read so far and refuses every change.
    void hold(const QString& problem);
    void write(const QVariantMap& values) const;

    QString m_name;
    QVariantMap m_values;
    QVariantMap m_registered;
    std::optional<QString> m_problem;
    bool m_held = false;
};
