#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The system's general error: its message is the complete sentence the user
// sees, shown unchanged by whoever catches it.
class LabError : public std::exception {
public:
    explicit LabError(QString message);

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

    // The error as a check run's failure line writes it: message("…").
    QString textForm() const;

private:
    QString m_message;
    QByteArray m_utf8;
};

// A string as a double-quoted literal: quotes, backslashes and control
// characters escaped, so a failure line stays one line whatever it carries.
QString quotedLiteral(const QString& text);
