#include "platform/Pasteboard.h"

#include "base/NextSignal.h"
#include "document/LabError.h"
#include "platform/ClipboardServer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUuid>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// Emitted on the serving thread; received on the main thread.
class ClipboardReads : public QObject {
    Q_OBJECT
signals:
    void changed();
};

namespace {

const QString pngType = QStringLiteral("image/png");

// Qt's X connection; null without an X server (the offscreen platform).
xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t clipboardAtom(xcb_connection_t* connection) {
    const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!reply) return XCB_WINDOW_NONE;
    const xcb_window_t owner = reply->owner;
    std::free(reply);
    return owner;
}

// Whether a window created on the connection owns the CLIPBOARD selection.
// Asked of the server, because Qt keeps believing it owns the selection after
// the server refused it.
bool connectionOwnsClipboard(xcb_connection_t* connection) {
    const xcb_window_t owner = selectionOwner(connection, clipboardAtom(connection));
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return owner != XCB_WINDOW_NONE && (owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

QMimeData* pngItem(const QByteArray& png) {
    auto* item = new QMimeData;
    item->setData(pngType, png);
    return item;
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
    if (xcb_connection_t* connection = qtConnection()) {
        try {
            m_reads = std::make_unique<ClipboardReads>();
            m_server = std::make_unique<ClipboardServer>([reads = m_reads.get()] { emit reads->changed(); });
            m_clipboardAtom = clipboardAtom(connection);
        } catch (const LabError&) {
            // Qt reached the display but a second connection could not: Qt's
            // clipboard serves images too, only on the main thread.
        }
    }
    // The notifications of the server's own ownership (XFixes, and Qt's
    // selection clear when Qt held the selection) arrive later and are not a
    // change by another program.
    connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !m_writing && !serverOwnsSelection()) ++m_changeCount;
    });
    // Not qApp: where the widgets' headers are seen it names a QApplication,
    // and a program without widgets may use the clipboard too.
    if (m_server)
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Pasteboard::keepAfterExit);
}

Pasteboard::Pasteboard(QString privateName) : m_name(std::move(privateName)) {}

Pasteboard::~Pasteboard() = default;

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

bool Pasteboard::writePNG(const QByteArray& png) {
    if (!m_server) return write(pngItem(png));
    const bool owned = m_server->own(png);
    ++m_changeCount;
    return owned;
}

bool Pasteboard::clear() { return write(new QMimeData); }

QCoro::Task<> Pasteboard::awaitPngRead(QByteArray png, std::chrono::milliseconds patience,
                                       std::chrono::milliseconds readLimit) const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (;;) {
        if (!m_server) co_return;
        const std::optional<ClipboardServer::Reads> reads = m_server->reads(png);
        if (!reads || reads->done > 0) co_return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            start + (reads->asked > 0 ? readLimit : patience) - Clock::now());
        if (left.count() <= 0) co_return;
        co_await nextSignal(this, m_reads.get(), &ClipboardReads::changed, left);
    }
}

QByteArray Pasteboard::pngData() const {
    if (const std::optional<QByteArray> served = servedPng()) return *served;
    const QMimeData* data = contents();
    return data ? data->data(pngType) : QByteArray();
}

QString Pasteboard::plainText() const {
    if (servedPng()) return {};
    const QMimeData* data = contents();
    return data ? data->text() : QString();
}

bool Pasteboard::hasPlainText() const {
    if (servedPng()) return false;
    const QMimeData* data = contents();
    return data && data->hasText();
}

auto Pasteboard::reader(const QList<QByteArray>& types, const ClipboardReader::Limits& limits,
                        std::shared_ptr<const ClipboardReader::Cancellation> cancellation) const
    -> std::function<std::optional<Item>()> {
    if (!readsFromAnotherProgram()) {
        std::optional<Item> held = heldItem(types);
        return [held] { return held; };
    }
    return [types, limits, cancellation = std::move(cancellation)] {
        return ClipboardReader::readFirst(types, limits, cancellation.get());
    };
}

bool Pasteboard::readsFromAnotherProgram() const {
    xcb_connection_t* connection = m_clipboard ? qtConnection() : nullptr;
    return connection && !serverOwnsSelection() && !connectionOwnsClipboard(connection);
}

std::optional<Pasteboard::Item> Pasteboard::heldItem(const QList<QByteArray>& types) const {
    if (const std::optional<QByteArray> served = servedPng()) {
        if (types.contains(pngType.toLatin1())) return Item{pngType.toLatin1(), *served};
        return std::nullopt;
    }
    const QMimeData* data = contents();
    for (const QByteArray& type : types)
        if (data && data->hasFormat(QString::fromLatin1(type)))
            return Item{type, data->data(QString::fromLatin1(type))};
    return std::nullopt;
}

const QMimeData* Pasteboard::contents() const {
    return m_clipboard ? m_clipboard->mimeData(QClipboard::Clipboard) : m_privateContents.get();
}

std::optional<QByteArray> Pasteboard::servedPng() const {
    if (!serverOwnsSelection()) return std::nullopt;
    return m_server->data();
}

bool Pasteboard::serverOwnsSelection() const {
    // Asked of the X server: the serving thread may not have seen yet that
    // another program took the selection.
    return m_server && selectionOwner(qtConnection(), m_clipboardAtom) == m_server->window();
}

void Pasteboard::keepAfterExit() {
    if (const std::optional<QByteArray> served = servedPng()) {
        m_writing = true;
        m_clipboard->setMimeData(pngItem(*served), QClipboard::Clipboard);
        m_writing = false;
    }
    m_server.reset();
}

bool Pasteboard::holds(const QMimeData* written) const {
    if (xcb_connection_t* connection = qtConnection()) return connectionOwnsClipboard(connection);
    // Without an X server the clipboard lives in this process and took the
    // write when it serves it.
    return m_clipboard->mimeData(QClipboard::Clipboard) == written;
}

#include "Pasteboard.moc"
