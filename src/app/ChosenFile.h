#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class QObject;
class QWidget;

// What a file panel does with a chosen path, whichever panel showed it:
// looks at it off the main thread (the folder may be a share that stopped
// answering once the panel closed) and asks before a file is replaced.
namespace ChosenFile {

enum class Kind { missing, file, folder };

// What chosen names, asked on a thread of its own within
// SaveFolder::answerBound: a folder when chosen is one, else whether a file
// is at named, the file a save writes for it (the two are one for an
// open). Throws SaveFolder::silence of its folder when that does not
// answer. guard is the caller's, whose code runs after it.
QCoro::Task<Kind> look(QString chosen, QString named, const QObject* guard);

// Asks in a window-modal alert of parent, titled title, whether the file at
// path is to be replaced; true for Yes. The alert goes with guard.
QCoro::Task<bool> mayReplace(const QObject* guard, QWidget* parent, QString title, QString path);

} // namespace ChosenFile
