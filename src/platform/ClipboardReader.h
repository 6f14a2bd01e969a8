#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <optional>

// Reads the X CLIPBOARD selection as another program's paste does, on an X
// connection of its own: it asks the owner which targets it offers, then for
// the data of one (in one piece or incrementally, INCR). Every answer is
// awaited at most `patience`, so an owner that never answers costs that wait
// and nothing more. Blocking; meant for a worker thread. When the owner is a
// window of this process, the thread that serves it must keep running.
namespace ClipboardReader {

struct Item {
    // The X target read, such as "image/png".
    QByteArray target;
    QByteArray data;
};

// The first of targets (in their order of preference) that the owner
// offers, with its data; a transfer longer than limit bytes is cut off after
// limit + 1, so a caller can tell it was too long. Nothing when no program
// owns the selection, the owner offers none of targets or refuses, or an
// answer does not come in time. Throws LabError when the display cannot be
// reached.
std::optional<Item> readFirst(const QList<QByteArray>& targets, qint64 limit, std::chrono::milliseconds patience);

} // namespace ClipboardReader
