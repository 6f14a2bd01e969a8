#pragma once

#include <QString>

#include <chrono>
#include <functional>

// Shows a file in the desktop's file manager.
namespace FileReveal {

// How long the file manager has to answer before its folder is opened instead.
inline constexpr std::chrono::milliseconds answerBound{5'000};

// Asks the file manager to show the file selected (the freedesktop
// FileManager1 service on the session bus), else opens its folder. Returns at
// once: the file manager's answer is waited for off the main thread, at most
// answerBound. When neither works, failed is called on the main thread with
// the sentence to show.
void reveal(const QString& path, std::function<void(const QString& sentence)> failed);

} // namespace FileReveal
