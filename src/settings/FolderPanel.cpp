/*
 * Asks the desktop's portal for a folder, and shows Qt's panel when there is no bus or the portal
 * is unavailable. Every outcome goes through finish, which stores it and emits finished; answer
 * waits for that signal, takes the result and has the panel deleted.
 */
#include "settings/FolderPanel.h"

#include "base/NextSignal.h"
#include "document/LabError.h"
#include "platform/FileChooserPortal.h"
#include "platform/PanelStandIn.h"
#include "platform/SessionBus.h"
#include "settings/FallbackFolderPanel.h"

#include <QDialog>

FolderPanel::FolderPanel(Request request, QWidget& window)
    : QObject(&window), m_request(std::move(request)), m_window(window) {
    // Without a bus no portal can answer: Qt's panel shows at once.
    if (SessionBus::isAbsent()) {
        showFallback();
        return;
    }
    m_standIn = PanelStandIn::open(m_window, m_request.title);
    askPortal();
}

FolderPanel::~FolderPanel() { delete m_standIn; }

QCoro::Task<std::optional<QString>> FolderPanel::answer(const QObject* guard, FolderPanel* panel) {
    // The panel may have ended before anyone asks; its signal would then be past and the wait
    // would not end.
    if (!panel->m_done) co_await nextSignal(guard, panel, &FolderPanel::finished);
    const std::optional<QString> folder = panel->m_folder;
    const std::exception_ptr failure = panel->m_failure;
    // Comes before the rethrow, so a failed panel is deleted as well. The result was copied out
    // above.
    panel->deleteLater();
    if (failure) std::rethrow_exception(failure);
    co_return folder;
}

void FolderPanel::askPortal() {
    auto* portal = new FileChooserPortal(this);
    connect(portal, &FileChooserPortal::chosen, this, &FolderPanel::take);
    connect(portal, &FileChooserPortal::cancelled, this, [this] { finish(std::nullopt); });
    connect(portal, &FileChooserPortal::unavailable, this, [this] {
        delete m_standIn;
        showFallback();
    });
    portal->ask({.mode = FileChooserPortal::Mode::open,
                 .title = m_request.title,
                 .acceptLabel = m_request.acceptLabel,
                 .folder = m_request.folder,
                 .parentWindow = m_window.window()->winId(),
                 .directory = true});
}

void FolderPanel::showFallback() {
    auto* panel = new FallbackFolderPanel(m_request, &m_window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Closing deletes the panel, so its result is taken here. When it was cancelled, failure is
    // null and finish gets neither a folder nor an error.
    connect(panel, &QDialog::finished, this, [this, panel](int result) {
        if (result == QDialog::Accepted)
            finish(panel->chosen());
        else
            finish(std::nullopt, panel->failure());
    });
    panel->open();
}

void FolderPanel::take(const QUrl& folder) {
    if (!folder.isLocalFile()) {
        finish(std::nullopt, std::make_exception_ptr(LabError(QStringLiteral(
                                 "Vantrel saves into folders on this computer only. Choose one of its folders."))));
        return;
    }
    finish(folder.toLocalFile());
}

void FolderPanel::finish(std::optional<QString> folder, std::exception_ptr failure) {
    // The first outcome counts; a later one is dropped, so finished is emitted once at most.
    if (m_done) return;
    m_done = true;
    m_folder = std::move(folder);
    m_failure = std::move(failure);
    delete m_standIn;
    // Comes last, as whoever waits in answer reads the folder and the failure stored above.
    emit finished();
}
