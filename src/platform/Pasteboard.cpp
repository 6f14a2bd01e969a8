#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUuid>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Whether a window created on our own X connection owns the CLIPBOARD
// selection. Asked of the server, because Qt keeps believing it owns the
// selection after the server refused it.
bool connectionOwnsClipboard(xcb_connection_t* connection) {
    const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr);
    if (!atom) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    std::free(atom);
    if (!owner) return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const bool ours = owner->owner != XCB_NONE && (owner->owner & ~setup->resource_id_mask) == setup->resource_id_base;
    std::free(owner);
    return ours;
}

} // namespace

Pasteboard& Pasteboard::general() {
    static Pasteboard* general = new Pasteboard(QGuiApplication::clipboard());
    return *general;
}

std::unique_ptr<Pasteboard> Pasteboard::makePrivate() {
    return std::unique_ptr<Pasteboard>(new Pasteboard(QStringLiteral("local.vantrel.pasteboard.") +
                                                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
}

Pasteboard::Pasteboard(QClipboard* clipboard)
    : QObject(clipboard), m_name(QStringLiteral("CLIPBOARD")), m_clipboard(clipboard) {
    connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !m_writing) ++m_changeCount;
    });
}

Pasteboard::Pasteboard(QString privateName) : m_name(std::move(privateName)) {}

bool Pasteboard::write(QMimeData* data) {
    if (!m_clipboard) {
        m_privateContents.reset(data);
        ++m_changeCount;
        return true;
    }
    m_writing = true;
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
    m_writing = false;
    ++m_changeCount;
    return holds(data);
}

bool Pasteboard::clear() { return write(new QMimeData); }

QByteArray Pasteboard::pngData() const {
    const QMimeData* data = contents();
    return data ? data->data(QStringLiteral("image/png")) : QByteArray();
}

QString Pasteboard::plainText() const {
    const QMimeData* data = contents();
    return data ? data->text() : QString();
}

bool Pasteboard::hasPlainText() const {
    const QMimeData* data = contents();
    return data && data->hasText();
}

const QMimeData* Pasteboard::contents() const {
    return m_clipboard ? m_clipboard->mimeData(QClipboard::Clipboard) : m_privateContents.get();
}

bool Pasteboard::holds(const QMimeData* written) const {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection()) return connectionOwnsClipboard(x11->connection());
    // Without an X server the clipboard lives in this process and took the
    // write when it serves it.
    return m_clipboard->mimeData(QClipboard::Clipboard) == written;
}
