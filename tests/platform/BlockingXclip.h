#pragma once

#include <QByteArray>

namespace BlockingXclip {

// What xclip, another process, reads from the clipboard as target. The
// calling thread is blocked in a plain read the whole time and runs no
// event loop, so whatever answers xclip does so without it. xclip is given a
// minute: 32 MB of image take it a second alone and a quarter of a minute on
// a machine whose every core is busy.
QByteArray read(const char* target);

} // namespace BlockingXclip
