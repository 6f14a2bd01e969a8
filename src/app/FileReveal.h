#pragma once

#include <QString>

// Shows a file in the desktop's file manager.
namespace FileReveal {

// Asks the file manager to show the file selected (the freedesktop
// FileManager1 service on the session bus), else opens its folder. Throws
// LabError with the sentence to show when neither works.
void reveal(const QString& path);

} // namespace FileReveal
