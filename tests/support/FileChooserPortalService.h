#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <optional>

// The desktop portal's file chooser on this process's session bus, as
// another process offers it (file_chooser_portal_program), until this
// object ends: it tells each question it is asked and answers the last one
// as the test says, or refuses each. The test must run on a bus of its own (SESSION_BUS),
// where nothing has started the desktop's own portal yet.
class FileChooserPortalService {
public:
    // Whether it answers questions, or refuses each at once as a portal
    // without a file chooser does.
    enum class Offer { fileChooser, refusal };

    // A question as the portal was asked it.
    struct Question {
        QString method;
        QString parent;
        QString title;
        QString acceptLabel;
        QString currentName;
        QString currentFolder;
        // "NAME:PATTERN,PATTERN".
        QString filters;
        bool modal = false;
        // Whether a folder is asked for rather than a file.
        bool directory = false;
    };

    explicit FileChooserPortalService(Offer offer = Offer::fileChooser);
    ~FileChooserPortalService();

    // The next question, once asked; nothing (having failed the test) when
    // none comes within the shared deadline.
    std::optional<Question> nextQuestion();
    // Answers the last question with the file at path.
    void choose(const QString& path);
    void cancel();
    // Whether the next question comes, and is refused, within the shared
    // deadline.
    bool refusedAQuestion();
    // Whether the last question's request is closed within the shared
    // deadline.
    bool closed();

private:
    std::optional<QJsonObject> nextLine();

    QProcess m_process;
};
