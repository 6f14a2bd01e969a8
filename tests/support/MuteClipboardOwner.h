#pragma once

#include <QProcess>

// Another process owning the CLIPBOARD that never answers a request for it,
// until this object ends; or, given a target, that says it offers that
// target and never answers a request for its data.
class MuteClipboardOwner {
public:
    explicit MuteClipboardOwner(const QByteArray& offered = {});
    ~MuteClipboardOwner();

private:
    QProcess m_process;
};
