#pragma once

#include <QSize>

class QBackingStore;

// A top-level window's drawing buffer (its backing store), held only while
// the window shows: Qt makes it at the first paint and keeps it at the
// window's size while the window is hidden.
namespace WindowBuffer {

// Makes the buffer at the window's size (in points) with all its pages, so
// that the first paint writes into memory that is already there.
void make(QBackingStore* store, QSize size);
// Gives back a hidden window's buffer; the next paint makes it again at the
// window's size and paints all of it.
void release(QBackingStore* store);

} // namespace WindowBuffer
