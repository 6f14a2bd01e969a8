/*
 * Asks for one file through the desktop's portal, or through Qt's panel when there is no bus or
 * the portal is unavailable. The constructor starts the asking, and the portal's choice passes
 * through takeChosen to be looked at and perhaps questioned. Each road leads to finish, which
 * stores the file or failure and emits finished; answer waits for that, hands over the result and
 * disposes of the panel.
 */
#include "app/FilePanel.h"

#include "app/ChosenFile.h"
#include "app/FallbackFilePanel.h"
#include "base/NextSignal.h"
#include "document/LabError.h"
#include "platform/FileChooserPortal.h"
#include "platform/PanelStandIn.h"
#include "platform/SessionBus.h"

#include <QDialog>
#include <QFileInfo>

FilePanel::FilePanel(FilePanelRequest request, QWidget& window, std::function<void(QFileDialog&)> willShowFallback)
    : QObject(&window), m_request(std::move(request)), m_window(window),
      m_willShowFallback(std::move(willShowFallback)) {
    // Without a bus no portal can answer: Qt's panel shows at once.
    if (SessionBus::isAbsent()) {
        // Runs inside the constructor, so willShowFallback can be called before the caller has the
        // new object.
        showFallback();
        return;
    }
    m_standIn = PanelStandIn::open(m_window, m_request.title);
    askPortal();
}

FilePanel::~FilePanel() { delete m_standIn; }

QCoro::Task<std::optional<QString>> FilePanel::answer(const QObject* guard, FilePanel* panel) {
    // A panel that ended before anyone awaited it has already emitted its signal; waiting for
    // another would never return.
    if (!panel->m_done) co_await nextSignal(guard, panel, &FilePanel::finished);
    // The results are copied out first, so they no longer depend on the panel once its deletion is
    // scheduled.
    const std::optional<QString> file = panel->m_file;
    const std::exception_ptr failure = panel->m_failure;
    panel->deleteLater();
    // Thrown only after deleteLater, so the panel is disposed of on failure as well.
    if (failure) std::rethrow_exception(failure);
    co_return file;
}

void FilePanel::askPortal() {
    // A refused replacement asks a second time, and the earlier portal object is retired then. It
    // goes by deleteLater, as it may still be in use further up the call chain.
    if (m_portal) m_portal->deleteLater();
    auto* portal = new FileChooserPortal(this);
    m_portal = portal;
    connect(portal, &FileChooserPortal::chosen, this, [this](const QUrl& file) { takeChosen(file); });
    connect(portal, &FileChooserPortal::cancelled, this, [this] { finish(std::nullopt); });
    connect(portal, &FileChooserPortal::unavailable, this, [this] {
        delete m_standIn;
        showFallback();
    });
    portal->ask({.mode = m_request.mode,
                 .title = m_request.title,
                 .acceptLabel = m_request.acceptLabel,
                 .folder = m_request.folder,
                 .name = m_request.name,
                 .filterName = m_request.filterName,
                 .patterns = m_request.patterns,
                 .parentWindow = m_window.window()->winId()});
}

void FilePanel::showFallback() {
    auto* panel = new FallbackFilePanel(m_request, &m_window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // A rejected panel passes on its failure, which is null for a plain cancel, so finish receives
    // neither file nor error in that case.
    connect(panel, &QDialog::finished, this, [this, panel](int result) {
        if (result == QDialog::Accepted)
            finish(panel->chosen());
        else
            finish(std::nullopt, panel->failure());
    });
    panel->open();
    if (m_willShowFallback) m_willShowFallback(*panel);
}

QCoro::Task<> FilePanel::takeChosen(QUrl file) {
    // The portal may answer with a remote URL, which has no local path to look at; this ends as a
    // failure with a sentence, not as a cancel.
    if (!file.isLocalFile()) {
        finish(std::nullopt, std::make_exception_ptr(LabError(
                                 QStringLiteral("Vantrel opens and saves files on this computer only. Choose a "
                                                "file in one of its folders."))));
        co_return;
    }
    const QString chosen = file.toLocalFile();
    const QString named = m_request.saves() ? m_request.named(chosen) : chosen;
    try {
        // Looked at even where no question follows, so a folder that stopped
        // answering once the panel closed is named within the look's bound.
        const ChosenFile::Kind kind = co_await ChosenFile::look(chosen, named, this);
        // The desktop's panel asked about replacing the file it named.
        if (named != chosen && kind == ChosenFile::Kind::file &&
            !co_await ChosenFile::mayReplace(this, &m_window, m_request.title, named)) {
            m_request.folder = QFileInfo(named).absolutePath();
            m_request.name = QFileInfo(named).fileName();
            askPortal();
            co_return;
        }
    } catch (const std::exception&) {
        finish(std::nullopt, std::current_exception());
        co_return;
    }
    finish(named);
}

void FilePanel::finish(std::optional<QString> file, std::exception_ptr failure) {
    // The first ending wins; a later one changes neither the result nor emits finished again.
    if (m_done) return;
    m_done = true;
    m_file = std::move(file);
    m_failure = std::move(failure);
    delete m_standIn;
    // Comes last, since whoever awaits it reads m_file and m_failure and then schedules this
    // object's deletion.
    emit finished();
}
