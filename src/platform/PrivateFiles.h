#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class WriteProgress;

// The low-level file operations behind our files: new files get mode 0600 and
// new folders 0700 whatever the umask (unless a file is asked to follow it),
// nothing is written through a symbolic link, and nothing that exists is
// replaced.
// Failures throw std::system_error carrying the failing call's errno in
// fileErrorCategory().
namespace PrivateFiles {

// The mode of a new file: 0600 whatever the umask, or, for a document the
// user saves into a folder of their own choosing, 0666 less the umask.
enum class Mode { ownerOnly, fromUmask };

// Makes path and its missing parents. Each folder made here gets mode 0700;
// folders that already exist are left as they are.
void makeFolders(const QString& path);

// Makes a new file at path holding data, synced to disk. Fails when anything
// exists at path; a file it made but could not fill is removed again. The
// bytes go in parts, each noted in progress, when given, as it returns.
void createFile(const QString& path, const QByteArray& data, Mode mode = Mode::ownerOnly,
                WriteProgress* progress = nullptr);

// Renames from to to, failing when anything exists at to, even something that
// appeared a moment before the call. Where the file system cannot rename
// without replacing, links to and then unlinks from.
void moveWithoutReplacing(const QString& from, const QString& to);

// createFile(temporaryPath, data, mode, progress), then
// moveWithoutReplacing(temporaryPath, path). The temporary file is gone
// afterwards, whatever happened.
void writeWithoutReplacing(const QString& temporaryPath, const QString& path, const QByteArray& data,
                           Mode mode = Mode::ownerOnly, WriteProgress* progress = nullptr);

// Removes the file (or link) at path.
void remove(const QString& path);

// What lstat says of path: nothing when it cannot say.
struct Status {
    qint64 size;
    QDateTime modified;
    bool isRegularFile;
};
std::optional<Status> status(const QString& path);

// The last at most limit bytes of the regular file at path, and the offset
// at which they start. Never waits on a FIFO or device: anything but a
// regular file fails with EINVAL.
struct Tail {
    QByteArray bytes;
    qint64 offset;
};
Tail readTail(const QString& path, qint64 limit);

// Appends data to the existing regular file at path (never through a
// symbolic link) and sets its mode to 0600. Never waits on a FIFO or
// device, and changes nothing of one: a FIFO nobody reads fails with ENXIO,
// anything else but a regular file with EINVAL.
void append(const QString& path, const QByteArray& data);

// Where a symbolic link at path finally leads when that is a regular file
// this user owns (a file kept elsewhere by a dotfile manager); nothing when
// path is no link or leads to anything else.
std::optional<QString> ownedFileBehindLink(const QString& path);

// Whether a symbolic link at the path is followed: never for our own files, but
// a file the user picked may be reached through one.
enum class Links { refuse, follow };

// The whole of the regular file at path, when it holds at most limit bytes.
// Follows a symbolic link only when asked and never waits on a FIFO or
// device: anything but a regular file fails with EINVAL, a larger file with
// EFBIG before any of it is read.
QByteArray readRegularFile(const QString& path, qint64 limit, Links links = Links::refuse);

// The names in the folder at path, hidden ones included, in the order the
// file system lists them.
QStringList listFolder(const QString& path);

} // namespace PrivateFiles
