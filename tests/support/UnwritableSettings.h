#pragma once

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

// For as long as it lives, something in place of the settings folder that
// makes every settings write fail, root included (permission bits would not
// stop root); the real folder is put back afterwards.
class UnwritableSettings {
public:
    enum class Kind {
        // A folder no file can be made in, root included: this process's own
        // /proc folder of open files.
        folderWithoutWrites,
        // A regular file where the folder should be.
        fileInPlace,
    };

    explicit UnwritableSettings(Kind kind = Kind::folderWithoutWrites)
        : m_folder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/Vantrel")),
          m_saved(m_folder + QStringLiteral(".saved")) {
        QDir().rename(m_folder, m_saved);
        if (kind == Kind::folderWithoutWrites) {
            QFile::link(QStringLiteral("/proc/self/fd"), m_folder);
        } else {
            QFile file(m_folder);
            file.open(QIODevice::WriteOnly);
        }
    }
    ~UnwritableSettings() {
        QFile::remove(m_folder);
        QDir().rename(m_saved, m_folder);
    }

    UnwritableSettings(const UnwritableSettings&) = delete;
    UnwritableSettings& operator=(const UnwritableSettings&) = delete;

    // The sentence every failed settings write throws.
    QString failure() const {
        return QStringLiteral("Vantrel could not save your settings in the folder %1.")
            .arg(QDir::toNativeSeparators(m_folder));
    }

private:
    const QString m_folder;
    const QString m_saved;
};
