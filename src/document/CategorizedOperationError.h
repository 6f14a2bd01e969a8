#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <exception>
#include <optional>

// A capture service's failure: the sentence the user sees, and a short
// category that usage analytics records instead of the sentence.
class CategorizedOperationError : public std::exception {
public:
    class Category {
    public:
        enum Case { clipboardChanged, clipboardWrite, windowUnavailable, displayChanged };

        constexpr Category(Case value) : m_value(value) {}
        constexpr operator Case() const { return m_value; }

        static std::optional<Category> fromRawValue(QStringView rawValue);
        QString rawValue() const;

    private:
        Case m_value;
    };

    CategorizedOperationError(Category category, QString message);

    // The refusals the capture services raise, with their sentences.
    static CategorizedOperationError clipboardChangedWhileSampling();
    static CategorizedOperationError colourRefused();
    static CategorizedOperationError imageRefused();
    static CategorizedOperationError textRefused();
    static CategorizedOperationError noUsableApplication();
    static CategorizedOperationError noUsableWindow();

    Category category() const { return m_category; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // The error as a check run's failure line writes it.
    QString textForm() const;

private:
    Category m_category;
    QString m_message;
    QByteArray m_utf8;
};

size_t qHash(CategorizedOperationError::Category category, size_t seed = 0);
