#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class FileChooserPortal;
class QDialog;
class QWidget;

// A panel that chooses one folder (the save folder), shown at once over a
// window. The desktop's own, through its file chooser portal, runs in a
// process of its own, so what the user browses and types there never holds
// our main thread; a stand-in keeps the window from input meanwhile
// (PanelStandIn). Where no portal takes the question, Qt's widget panel
// shows instead (FallbackFolderPanel), which looks at the folder typed
// there off the main thread.
class FolderPanel : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString title;
        QString acceptLabel;
        // Where the panel starts, once a look off the main thread has found
        // it there; empty: the panel's own choice.
        QString folder;
    };

    FolderPanel(Request request, QWidget& window);
    ~FolderPanel() override;

    // Awaits the panel's end: the chosen folder, or nothing when cancelled;
    // throws the sentence of a folder that did not answer, or of one the
    // desktop named outside this computer. Deletes the panel. guard is the
    // caller's, whose code runs after it.
    static QCoro::Task<std::optional<QString>> answer(const QObject* guard, FolderPanel* panel);

signals:
    void finished();

private:
    void askPortal();
    void showFallback();
    void take(const QUrl& folder);
    void finish(std::optional<QString> folder, std::exception_ptr failure = nullptr);

    const Request m_request;
    QWidget& m_window;
    QPointer<QDialog> m_standIn;
    bool m_done = false;
    std::optional<QString> m_folder;
    std::exception_ptr m_failure;
};
