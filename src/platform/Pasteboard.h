#pragma once

#include "platform/ClipboardReader.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClipboardServer;
class ClipboardReads;
class QClipboard;
class QMimeData;

// A pasteboard with a change counter: the desktop clipboard (X11's CLIPBOARD
// selection), or a private one that lives in this process only.
//
// For the desktop clipboard the counter, which X11 lacks, rises once for each
// change made by another program (the XFixes notifications behind
// QClipboard::changed) and exactly once for each of our own writes. A private
// pasteboard never touches the desktop: checks use one in place of the
// user's clipboard, and it is released when it is destroyed.
//
// On X11 an image-only write is served by a ClipboardServer, on a thread of
// its own; when the application quits while it holds the selection, the
// image goes to Qt's clipboard, which hands it to a clipboard manager.
class Pasteboard : public QObject {
public:
    ~Pasteboard() override;

    // The application's clipboard, made on first use; it goes with the
    // application's QClipboard.
    static Pasteboard& general();
    // A new empty pasteboard of this process with a name no other has.
    static std::unique_ptr<Pasteboard> makePrivate();

    // "CLIPBOARD" for the desktop clipboard; "local.vantrel.pasteboard."
    // followed by a new UUID for a private one.
    const QString& name() const { return m_name; }
    qint64 changeCount() const { return m_changeCount; }

    // Replaces the pasteboard's contents by data, which it takes over. Returns
    // whether the pasteboard accepted it: on the desktop, the selection is
    // ours afterwards.
    bool write(QMimeData* data);
    // Replaces the pasteboard's contents by one item holding png as
    // "image/png" and nothing else. Returns as write() does.
    bool writePNG(const QByteArray& png);
    // Empties the pasteboard: one write of an item that holds nothing.
    bool clear();
    // Waits, after writePNG(png), until a program that asked for the PNG has
    // read all of it: up to `patience` for one to ask, then up to `readLimit`
    // from now for the reading. At once when the desktop clipboard does not
    // serve exactly these bytes (a private pasteboard, another write since,
    // no X server). Whatever the application does on the display meanwhile
    // would slow the reading down, since the X server does it all in turn.
    QCoro::Task<> awaitPngRead(QByteArray png, std::chrono::milliseconds patience,
                               std::chrono::milliseconds readLimit) const;

    // The "image/png" data it holds; empty when it holds none.
    QByteArray pngData() const;
    // Whether it holds a plain-text string.
    bool hasPlainText() const;
    // The plain-text string it holds; empty when it holds none.
    QString plainText() const;

    // Work for a worker thread that reads the first of types (MIME types,
    // which name the X targets too) that the pasteboard holds, with its data,
    // as ClipboardReader::readFirst does: when another program owns the
    // desktop clipboard it is asked on a connection of its own, within those
    // limits, so it never holds up the main thread, and cancellation ends
    // the read at once. Our own contents, a private pasteboard's and the
    // clipboard without an X server are taken now, on the calling thread.
    using Item = ClipboardReader::Item;
    // Whether a read asks another program: the desktop clipboard while
    // neither this process's Qt nor its server holds it.
    bool readsFromAnotherProgram() const;
    std::function<std::optional<Item>()>
    reader(const QList<QByteArray>& types, const ClipboardReader::Limits& limits,
           std::shared_ptr<const ClipboardReader::Cancellation> cancellation) const;

private:
    explicit Pasteboard(QClipboard* clipboard);
    explicit Pasteboard(QString privateName);

    const QMimeData* contents() const;
    // The first of types among the contents this process holds.
    std::optional<Item> heldItem(const QList<QByteArray>& types) const;
    // What the server serves while the selection is its own.
    std::optional<QByteArray> servedPng() const;
    bool serverOwnsSelection() const;
    // Gives a served image to Qt's clipboard, which offers it to a clipboard
    // manager as the application exits.
    void keepAfterExit();
    // Whether the clipboard took the write of written: on X11, whether the
    // selection is ours.
    bool holds(const QMimeData* written) const;

    QString m_name;
    // Null for a private pasteboard, which keeps its contents itself.
    QClipboard* m_clipboard = nullptr;
    std::unique_ptr<QMimeData> m_privateContents;
    // Tells the main thread that the server's reads changed; outlives the server.
    std::unique_ptr<ClipboardReads> m_reads;
    // Made for the desktop clipboard when an X server runs.
    std::unique_ptr<ClipboardServer> m_server;
    // The CLIPBOARD atom of Qt's connection, with the server.
    quint32 m_clipboardAtom = 0;
    qint64 m_changeCount = 0;
    // Set while our own write runs, whose change is counted by write() alone.
    bool m_writing = false;
};
