#pragma once

#include <QByteArray>
#include <QProcess>

#include <chrono>

// Another process owning the CLIPBOARD that offers one target and sends it
// incrementally (INCR), a chunk at a time with a pause before each, and
// never to its end, until this object ends.
class SlowClipboardOwner {
public:
    SlowClipboardOwner(const QByteArray& target, int chunk, std::chrono::milliseconds interval);
    ~SlowClipboardOwner();

    // How many transfers a reader has started so far, and how many chunks
    // went out in all.
    int transfersStarted();
    int chunksSent();

private:
    void readReports();

    QProcess m_process;
    int m_started = 0;
    int m_sent = 0;
};
