#pragma once

#include <QProcess>

// Another process owning the CLIPBOARD that never answers a request for it,
// until this object ends.
class MuteClipboardOwner {
public:
    MuteClipboardOwner();
    ~MuteClipboardOwner();

private:
    QProcess m_process;
};
