#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <utility>

// Another process owning the CLIPBOARD with data of every given MIME type at
// once, in the order given, until this object ends.
class OtherClipboardOwner {
public:
    explicit OtherClipboardOwner(const QList<std::pair<QString, QByteArray>>& offered);
    ~OtherClipboardOwner();

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};
