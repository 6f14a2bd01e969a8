#pragma once

#include "app/FilePanelRequest.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class FileChooserPortal;
class QDialog;
class QFileDialog;
class QWidget;

// A panel that asks for one file, shown at once as a sheet of a window.
// The desktop's own, through its file chooser portal, runs in a process of
// its own, so what the user browses and types there never holds our main
// thread; while it shows, a window-modal dialog of ours that is never on
// screen stands in for it, so the window takes no input and counts it as
// its sheet. Where no portal takes the question, Qt's widget panel shows
// instead (FallbackFilePanel). Whichever shows, the chosen path is looked at
// off the main thread only (ChosenFile::look), and a folder that does not
// answer ends the panel with its sentence; a save's name gets its extension
// (FilePanelRequest::named), and a file at the name that rule changed,
// which the desktop's panel did not ask about, is asked about before it is
// replaced (No shows the panel again).
class FilePanel : public QObject {
    Q_OBJECT
public:
    // willShowFallback is told of Qt's panel once it shows: tests drive it
    // there.
    FilePanel(FilePanelRequest request, QWidget& window, std::function<void(QFileDialog&)> willShowFallback = {});
    ~FilePanel() override;

    // Awaits the panel's end: the chosen file, or nothing when cancelled;
    // throws the sentence of a folder that did not answer, or of a file
    // the desktop named outside this computer. Deletes the panel. guard is
    // the caller's, whose code runs after it.
    static QCoro::Task<std::optional<QString>> answer(const QObject* guard, FilePanel* panel);

signals:
    void finished();

private:
    void askPortal();
    void showFallback();
    QCoro::Task<> takeChosen(QUrl file);
    void finish(std::optional<QString> file, std::exception_ptr failure = nullptr);

    FilePanelRequest m_request;
    QWidget& m_window;
    std::function<void(QFileDialog&)> m_willShowFallback;
    QPointer<QDialog> m_standIn;
    QPointer<FileChooserPortal> m_portal;
    bool m_done = false;
    std::optional<QString> m_file;
    std::exception_ptr m_failure;
};
