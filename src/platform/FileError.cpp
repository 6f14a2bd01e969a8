/*
 * Turns the errno of a failed save into an exception whose text a user can read.
 * FileError::whileSaving looks up a sentence template for the code, fills in the folder and, where
 * the template has a place for it, the file name, and returns the error by value for the caller to
 * throw. A code without a template gets a general sentence built around the system's own words.
 */
#include "platform/FileError.h"

#include <QDir>

#include <cerrno>
#include <string>

namespace {

class FileErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "NSCocoaErrorDomain"; }
    std::string message(int code) const override { return std::generic_category().message(code); }
    // Maps to the generic category, because the inherited version would keep the code in this one
    // and ENOENT would no longer equal std::errc::no_such_file_or_directory.
    std::error_condition default_error_condition(int code) const noexcept override {
        return std::generic_category().default_error_condition(code);
    }
};

// The reason in words, with %1 for the folder and %2 for the file's name.
QString savingSentence(int code) {
    switch (code) {
    case ENOENT:
        return QStringLiteral("The folder “%1” does not exist.");
    case ENOTDIR:
        return QStringLiteral("“%1” is not a folder.");
    case EACCES:
    case EPERM:
        return QStringLiteral("You do not have permission to write in the folder “%1”.");
    case EROFS:
        return QStringLiteral("The folder “%1” is on a read-only disk.");
    case ENOSPC:
        return QStringLiteral("The disk is full: nothing more fits in the folder “%1”.");
    case EDQUOT:
        return QStringLiteral("Your disk quota is used up: nothing more fits in the folder “%1”.");
    case EFBIG:
        return QStringLiteral("The image is too large for the disk that holds the folder “%1”.");
    case EEXIST:
        return QStringLiteral("A file named “%2” already exists in the folder “%1”.");
    case EISDIR:
        return QStringLiteral("There is a folder named “%2” in the folder “%1”.");
    case ENAMETOOLONG:
        return QStringLiteral("The name “%2” or the path of the folder “%1” is too long.");
    case ELOOP:
        return QStringLiteral("The folder “%1” leads through too many symbolic links.");
    case EIO:
        return QStringLiteral("The disk reported an error while saving in the folder “%1”.");
    case ETIMEDOUT:
        return QStringLiteral("The folder “%1” did not answer.");
    case ESTALE:
    case ENODEV:
    case ENXIO:
        return QStringLiteral("The folder “%1” is no longer available.");
    default:
        // Empty tells whileSaving to build the general sentence.
        return {};
    }
}

} // namespace

const std::error_category& fileErrorCategory() {
    // Categories compare by address, so every error has to refer to this one instance.
    static const FileErrorCategory category;
    return category;
}

// Keeps the UTF-8 bytes as a member because what() hands out a pointer into them.
FileError::FileError(int code, const QString& sentence)
    : std::system_error(code, fileErrorCategory()), m_sentence(sentence), m_utf8(sentence.toUtf8()) {}

FileError FileError::whileSaving(int code, const QString& folder, const QString& fileName) {
    const QString shownFolder = QDir::toNativeSeparators(folder);
    // Filling both places in one call keeps a folder named "a%2b" intact; chained arg calls would
    // put the file name into it.
    const QString sentence = savingSentence(code);
    // Only the sentences that name the file take it: Qt warns of an argument
    // with no place.
    if (sentence.contains(u"%2")) return FileError(code, sentence.arg(shownFolder, fileName));
    if (!sentence.isEmpty()) return FileError(code, sentence.arg(shownFolder));
    // A rarer failure still says where, and what the system said, in words.
    QString reason = QString::fromLocal8Bit(std::generic_category().message(code));
    // The reason follows a colon, so "Too many open files" becomes "too many open files"; an empty
    // string has no first character to change.
    if (!reason.isEmpty()) reason[0] = reason[0].toLower();
    return FileError(code,
                     QStringLiteral("The image could not be saved in the folder “%1”: %2.").arg(shownFolder, reason));
}
