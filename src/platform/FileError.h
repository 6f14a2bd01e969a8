#pragma once

#include <QByteArray>
#include <QString>

#include <system_error>

// The error domain of file-system failures: the errno of the failing call,
// named as the domain that usage analytics counts as file and encoding
// failures. Its codes compare equal to std::errc values.
const std::error_category& fileErrorCategory();

// A file-system failure as the user reads it: the errno in
// fileErrorCategory(), so analytics still counts it as a file failure with
// its code, and as its text one sentence that names the folder and the
// reason in words, never the failing call or a raw errno line.
class FileError : public std::system_error {
public:
    FileError(int code, const QString& sentence);

    // Why saving the file fileName into folder failed, from the errno of
    // the call that failed: "The folder “…” does not exist.", "You do not
    // have permission to write in the folder “…”.", "The disk that holds the
    // folder “…” is full.", "The folder “…” did not answer." (ETIMEDOUT,
    // also what a save gives up with when the folder stays silent), …
    static FileError whileSaving(int code, const QString& folder, const QString& fileName);

    const char* what() const noexcept override { return m_utf8.constData(); }
    const QString& message() const { return m_sentence; }

private:
    QString m_sentence;
    QByteArray m_utf8;
};
