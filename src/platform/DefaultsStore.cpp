#include "platform/DefaultsStore.h"

#include "document/LabError.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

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

// Far beyond any settings file we write; anything larger is not one of ours.
constexpr qint64 maximumFileSize = 8 * 1024 * 1024;

struct DecodedFile {
    QVariantMap values;
    // Whether an entry could not be read and was left out.
    bool incomplete = false;
};

// Every entry that decodes is kept; nothing when the file is no JSON object.
std::optional<DecodedFile> decodeFile(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    DecodedFile file;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (const auto decoded = decode(it.value())) {
            file.values.insert(it.key(), *decoded);
        } else {
            file.incomplete = true;
        }
    }
    return file;
}

// Keeps the settings file beside itself under the first free name of
// ".corrupt", ".corrupt.1", …, so no value in it is lost when the suite is
// written again: moved there when nothing in it can be read, else linked
// there while it stays in place to be replaced. Returns the name it is kept
// under; throws std::system_error when it cannot be kept.
QString keepAside(const QString& path, bool move) {
    const QByteArray source = QFile::encodeName(path);
    for (int n = 0;; ++n) {
        const QString target = path + QStringLiteral(".corrupt") + (n == 0 ? QString() : u'.' + QString::number(n));
        try {
            if (move) {
                PrivateFiles::moveWithoutReplacing(path, target);
            } else if (::link(source.constData(), QFile::encodeName(target).constData()) != 0) {
                throw std::system_error(errno, std::generic_category());
            }
            qCWarning(defaultsLog) << "Unreadable settings kept as" << target;
            return target;
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::file_exists) throw;
        }
    }
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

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

LabError notSaved() {
    return LabError(QStringLiteral("Vantrel could not save your settings in the folder %1.")
                        .arg(QDir::toNativeSeparators(AppPaths::configLocation())));
}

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

std::shared_ptr<DefaultsStore> DefaultsStore::fromFile(const QString& name) {
    return std::shared_ptr<DefaultsStore>(new DefaultsStore(name));
}

void DefaultsStore::removeSuite(const QString& name) {
    checkName(name);
    QFile::remove(suiteFile(name));
    if (auto live = liveSuites().value(name).lock()) {
        const QStringList keys = live->m_values.keys();
        live->m_values.clear();
        if (!keys.isEmpty()) emit live->changed(keys);
    }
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

void DefaultsStore::set(const QString& key, const QVariant& value) { setValues({{key, value}}); }

void DefaultsStore::setValues(const QVariantMap& values) {
    QVariantMap next = m_values;
    QStringList keys;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QVariant before = m_values.value(it.key());
        if (!it->isValid() || it->isNull()) {
            next.remove(it.key());
        } else {
            encode(*it); // refuses an unsupported type before anything changes
            next.insert(it.key(), *it);
        }
        const QVariant after = next.value(it.key());
        if (before.typeId() != after.typeId() || before != after) keys.append(it.key());
    }
    // A write that changes nothing (storing what is there, removing what is
    // not) touches no file, so it cannot fail: a read-only settings folder
    // stops only real changes.
    if (keys.isEmpty()) return;
    if (m_held) throw LabError(*m_problem);
    write(next);
    m_values = next;
    if (!keys.isEmpty()) emit changed(keys);
}

void DefaultsStore::remove(const QString& key) { set(key, QVariant()); }

QString DefaultsStore::filePath() const {
    // A settings file kept elsewhere by a dotfile manager is read and written
    // where the link leads, so the link stays.
    const QString path = suiteFile(m_name);
    return PrivateFiles::ownedFileBehindLink(path).value_or(path);
}

void DefaultsStore::load() {
    QString path;
    try {
        path = suiteFile(m_name);
    } catch (const LabError& error) {
        // Nothing to read; every change will fail to save and say so.
        m_problem = error.message() + QStringLiteral(" Vantrel starts with default settings.");
        return;
    }
    // A link is someone else's arrangement (a dotfile manager's): what it
    // leads to is read, and written through, only while it holds our
    // settings; otherwise neither the link nor its target is touched.
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        const std::optional<QString> target = PrivateFiles::ownedFileBehindLink(path);
        std::optional<DecodedFile> file;
        if (target) {
            try {
                file = decodeFile(PrivateFiles::readRegularFile(*target, maximumFileSize));
            } catch (const std::system_error&) {
            }
        }
        if (file && !file->incomplete) {
            m_values = file->values;
            return;
        }
        hold(QStringLiteral("Vantrel cannot read its settings from “%1”, where the link “%2” leads, so it runs on "
                            "default settings and saves no change until that file is fixed or the link removed.")
                 .arg(shown(target.value_or(QFile::symLinkTarget(path))), shown(path)));
        return;
    }
    QByteArray bytes;
    std::optional<DecodedFile> file;
    try {
        // Never a FIFO or device in its place: reading one could wait forever.
        bytes = PrivateFiles::readRegularFile(path, maximumFileSize);
        file = decodeFile(bytes);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory) return;
    }
    if (file && !file->incomplete) {
        m_values = file->values;
        return;
    }
    const QString cannotKeep =
        QStringLiteral("Vantrel cannot read its settings file “%1” and cannot keep it aside in that folder, so it "
                       "runs on default settings and saves no change until the folder can be written or the file "
                       "is moved away.")
            .arg(shown(path));
    if (!file) {
        try {
            const QString aside = keepAside(path, true);
            m_problem = QStringLiteral("Vantrel could not read its settings file and starts with default settings; "
                                       "the file is kept as “%1”.")
                            .arg(shown(aside));
        } catch (const std::system_error&) {
            hold(cannotKeep);
        }
        return;
    }
    // Entries that cannot be read are left out; a copy of the file as it was
    // is kept before it is written without them.
    try {
        const QString aside = keepAside(path, false);
        m_values = file->values;
        m_problem = QStringLiteral("Some of Vantrel's settings could not be read and are back to their defaults; "
                                   "the file as it was is kept as “%1”.")
                        .arg(shown(aside));
    } catch (const std::system_error&) {
        hold(cannotKeep);
        return;
    }
    try {
        write(m_values);
    } catch (const LabError& error) {
        m_problem = *m_problem + u' ' + error.message();
    }
}

void DefaultsStore::hold(const QString& problem) {
    qCWarning(defaultsLog) << problem;
    m_problem = problem;
    m_held = true;
}

void DefaultsStore::write(const QVariantMap& values) const {
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), encode(it.value()));
    try {
        AtomicFile::write(filePath(), QJsonDocument(object).toJson(QJsonDocument::Indented));
    } catch (const LabError&) {
        throw notSaved();
    }
}
