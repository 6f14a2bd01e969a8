#include "platform/DefaultsStore.h"

#include "document/LabError.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cmath>

namespace {

Q_LOGGING_CATEGORY(defaultsLog, "local.vantrel.mac.Defaults")

const QString standardSuiteName = QStringLiteral("local.vantrel.mac");

// Each value is written as a one-member object naming its type, so a file
// read back gives every value its original type.
QJsonValue encode(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonObject{{QStringLiteral("bool"), value.toBool()}};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QJsonObject{{QStringLiteral("int"), double(value.toLongLong())}};
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonObject{{QStringLiteral("double"), value.toDouble()}};
    case QMetaType::QString:
        return QJsonObject{{QStringLiteral("string"), value.toString()}};
    case QMetaType::QByteArray:
        return QJsonObject{{QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList: {
        QJsonArray items;
        for (const QVariant& item : value.toList())
            items.append(encode(item));
        return QJsonObject{{QStringLiteral("array"), items}};
    }
    case QMetaType::QVariantMap: {
        QJsonObject members;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            members.insert(it.key(), encode(it.value()));
        return QJsonObject{{QStringLiteral("dict"), members}};
    }
    default:
        throw LabError(
            QStringLiteral("Settings cannot store a value of type %1.").arg(QString::fromLatin1(value.typeName())));
    }
}

std::optional<QVariant> decode(const QJsonValue& json) {
    const QJsonObject object = json.toObject();
    if (object.size() != 1) return std::nullopt;
    const QString type = object.begin().key();
    const QJsonValue value = object.begin().value();
    if (type == u"bool" && value.isBool()) return QVariant(value.toBool());
    // Integers are written exactly up to 2^53; anything beyond is no integer we
    // wrote, and converting it would overflow.
    if (type == u"int" && value.isDouble() && std::trunc(value.toDouble()) == value.toDouble() &&
        std::abs(value.toDouble()) <= 9007199254740992.0) {
        return QVariant(qint64(value.toDouble()));
    }
    if (type == u"double" && value.isDouble()) return QVariant(value.toDouble());
    if (type == u"string" && value.isString()) return QVariant(value.toString());
    if (type == u"data" && value.isString()) {
        const auto bytes =
            QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes) return std::nullopt;
        return QVariant(*bytes);
    }
    if (type == u"array" && value.isArray()) {
        QVariantList items;
        for (const QJsonValue& item : value.toArray()) {
            const auto decoded = decode(item);
            if (!decoded) return std::nullopt;
            items.append(*decoded);
        }
        return QVariant(items);
    }
    if (type == u"dict" && value.isObject()) {
        QVariantMap map;
        const QJsonObject members = value.toObject();
        for (auto it = members.begin(); it != members.end(); ++it) {
            const auto decoded = decode(it.value());
            if (!decoded) return std::nullopt;
            map.insert(it.key(), *decoded);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

std::optional<QVariantMap> decodeFile(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    QVariantMap values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto decoded = decode(it.value());
        if (!decoded) return std::nullopt;
        values.insert(it.key(), *decoded);
    }
    return values;
}

// Keeps a file that cannot be read beside it, so no value in it is lost when
// the suite is written again.
void moveAside(const QString& path) {
    QString target = path + QStringLiteral(".corrupt");
    for (int n = 1; QFile::exists(target); ++n)
        target = path + QStringLiteral(".corrupt.%1").arg(n);
    if (!QFile::rename(path, target)) {
        throw LabError(QStringLiteral("Vantrel cannot read its settings file %1 and cannot move it aside.").arg(path));
    }
    qCWarning(defaultsLog) << "Unreadable settings file kept as" << target;
}

void checkName(const QString& name) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    if (!allowed.match(name).hasMatch()) {
        throw LabError(QStringLiteral("\"%1\" is not a valid settings suite name.").arg(name));
    }
}

QHash<QString, std::weak_ptr<DefaultsStore>>& liveSuites() {
    static QHash<QString, std::weak_ptr<DefaultsStore>> suites;
    return suites;
}

QString suiteFile(const QString& name) { return AppPaths::configDirectory() + u'/' + name + QStringLiteral(".json"); }

template <typename T>
std::optional<T> typed(const QVariant& value, std::initializer_list<QMetaType::Type> types) {
    for (const QMetaType::Type type : types) {
        if (value.typeId() == type) return value.value<T>();
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<DefaultsStore> DefaultsStore::standard() { return suite(standardSuiteName); }

std::shared_ptr<DefaultsStore> DefaultsStore::suite(const QString& name) {
    checkName(name);
    if (auto live = liveSuites().value(name).lock()) return live;
    std::shared_ptr<DefaultsStore> store(new DefaultsStore(name));
    liveSuites().insert(name, store);
    return store;
}

void DefaultsStore::removeSuite(const QString& name) {
    checkName(name);
    if (auto live = liveSuites().value(name).lock()) live->m_values.clear();
    QFile::remove(suiteFile(name));
}

DefaultsStore::DefaultsStore(QString name) : m_name(std::move(name)) {
    checkName(m_name);
    load();
}

void DefaultsStore::registerDefaults(const QVariantMap& defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant DefaultsStore::object(const QString& key) const {
    const auto stored = m_values.find(key);
    if (stored != m_values.end()) return *stored;
    return m_registered.value(key);
}

std::optional<bool> DefaultsStore::boolean(const QString& key) const {
    return typed<bool>(object(key), {QMetaType::Bool});
}

std::optional<qint64> DefaultsStore::integer(const QString& key) const {
    return typed<qint64>(object(key), {QMetaType::Int, QMetaType::UInt, QMetaType::LongLong, QMetaType::ULongLong});
}

std::optional<double> DefaultsStore::number(const QString& key) const {
    return typed<double>(object(key), {QMetaType::Double, QMetaType::Float, QMetaType::Int, QMetaType::UInt,
                                       QMetaType::LongLong, QMetaType::ULongLong});
}

std::optional<QString> DefaultsStore::string(const QString& key) const {
    return typed<QString>(object(key), {QMetaType::QString});
}

std::optional<QByteArray> DefaultsStore::data(const QString& key) const {
    return typed<QByteArray>(object(key), {QMetaType::QByteArray});
}

void DefaultsStore::set(const QString& key, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        remove(key);
        return;
    }
    encode(value); // refuses an unsupported type before anything changes
    m_values.insert(key, value);
    save();
}

void DefaultsStore::remove(const QString& key) {
    if (m_values.remove(key) > 0) save();
}

QString DefaultsStore::filePath() const { return suiteFile(m_name); }

void DefaultsStore::load() {
    const QString path = filePath();
    QFile file(path);
    if (!file.exists()) return;
    std::optional<QVariantMap> values;
    if (file.open(QIODevice::ReadOnly)) values = decodeFile(file.readAll());
    if (!values) {
        moveAside(path);
        return;
    }
    m_values = *values;
}

void DefaultsStore::save() const {
    QJsonObject object;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        object.insert(it.key(), encode(it.value()));
    try {
        AtomicFile::write(filePath(), QJsonDocument(object).toJson(QJsonDocument::Indented));
    } catch (const LabError& error) {
        // The values stay in force for this run; the next successful write
        // stores them all.
        qCWarning(defaultsLog) << "Settings not saved:" << error.message();
    }
}
