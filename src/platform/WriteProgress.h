#pragma once

#include <QtGlobal>

#include <atomic>

// How far a write has come: the bytes it has handed to the file system,
// noted by the writing thread as each part returns and read from any other.
// A write into a slow share that is still moving shows here, where one into
// a share that stopped answering stays still.
class WriteProgress {
public:
    void advance(qint64 bytes) { m_bytes.fetch_add(bytes, std::memory_order_relaxed); }
    qint64 bytes() const { return m_bytes.load(std::memory_order_relaxed); }

private:
    std::atomic<qint64> m_bytes{0};
};
