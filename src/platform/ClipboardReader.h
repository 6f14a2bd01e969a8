#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <optional>

// Reads the X CLIPBOARD selection as another program's paste does, on an X
// connection of its own: it asks the owner which targets it offers, then for
// the data of one (in one piece or incrementally, INCR). Every answer is
// awaited at most `patience`, and the whole read at most `deadline`, so an
// owner that never answers, or one that answers a little at a time for
// hours, costs that wait and nothing more. Blocking; meant for a worker
// thread, which another thread can stop at once (Cancellation). When the
// owner is a window of this process, the thread that serves it must keep
// running.
namespace ClipboardReader {

struct Item {
    // The X target read, such as "image/png".
    QByteArray target;
    QByteArray data;
    // False when the owner offered target but did not send it: it refused,
    // fell silent, or stopped in the middle of an incremental transfer.
    bool sent = true;
};

struct Limits {
    // A transfer longer than this is cut off after bytes + 1, so a caller
    // can tell it was too long.
    qint64 bytes;
    // The longest wait for each answer of the owner.
    std::chrono::milliseconds patience;
    // The longest the whole read takes.
    std::chrono::milliseconds deadline;
};

// Ends a read from another thread: the reader waits on it as well as on the
// X server, so it notices at once, even in the middle of a wait.
class Cancellation {
public:
    Cancellation();
    ~Cancellation();
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    // Any thread; more than once changes nothing.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Readable once cancelled; -1 when the process had no descriptor left.
    int descriptor() const { return m_descriptor; }

private:
    std::atomic<bool> m_cancelled = false;
    int m_descriptor = -1;
};

// The first of targets (in their order of preference) that the owner
// offers, with its data; without data, and not sent, when the owner then
// refuses it or its answer does not come within the patience. Nothing when
// no program owns the selection, the owner offers none of targets or does
// not say which it offers, or the read was cancelled. Throws LabError when
// the display cannot be reached, and when the owner is still sending at the
// deadline.
std::optional<Item> readFirst(const QList<QByteArray>& targets, const Limits& limits,
                              const Cancellation* cancellation = nullptr);

} // namespace ClipboardReader
