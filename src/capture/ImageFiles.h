#pragma once

#include "document/CaptureOutput.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class WriteProgress;

// Names and writes saved image files. Encoding the image is the caller's work.
namespace ImageFiles {

// "Vantrel yyyy-MM-dd HH.mm.ss XXXXXX.ext": the instant in local time on the
// 24-hour clock, then six random upper-case hexadecimal digits, fresh on every
// call, that keep two captures in the same second apart.
QString fileName(const QDateTime& date, CaptureFileFormat format);
QString fileName(CaptureFileFormat format);

// The file name path gets in a save panel that offers format only: kept when
// it ends in the format's extension, in either case (".jpeg" too, for
// JPEG), with the other format's put in its place ("shot.png" becomes
// "shot.jpg"), else with it added ("shot" and "shot.v2" become "shot.jpg"
// and "shot.v2.jpg").
QString withExtension(const QString& path, CaptureFileFormat format);

// Writes data into folder under a new fileName and returns the file's path.
// The bytes go to a hidden temporary file first (".vantrel-UUID.png", or
// ".jpg"), which is moved into place without replacing anything, so the name
// shows nothing or the whole file and an existing file is never overwritten;
// no temporary file is left behind. A failed write also removes what earlier
// ones left (removeTemporaries), which may be what filled the disk.
// The file gets the mode the umask gives (0666 less the umask), and the
// bytes are noted in progress, when given, as they go.
// Blocking; throws FileError, whose sentence names the folder and the reason.
QString write(const QByteArray& data, const QString& folder, CaptureFileFormat format,
              WriteProgress* progress = nullptr);

// Removes the hidden temporary files of write that a process ended half way
// through a save left in folder: regular files of this user's, named exactly
// as write names them and last changed before the instant given, so a save
// under way is left alone. Errors are ignored. Blocking.
void removeTemporaries(const QString& folder, const QDateTime& changedBefore);

// Makes folder and its missing parents as the user's own folders, with the
// mode the umask gives: the default save folder, which need not exist yet.
// Blocking; throws FileError as write does.
void makeFolder(const QString& folder);

// Replaces the file at path with data, which a reader sees whole or not at
// all, with the mode the umask gives: a file the user chose in a save panel.
// Notes the bytes in progress as write does. Blocking; throws FileError as
// write does.
void replace(const QByteArray& data, const QString& path, WriteProgress* progress = nullptr);

// Removes the file at path; errors are ignored.
void discard(const QString& path);

} // namespace ImageFiles
