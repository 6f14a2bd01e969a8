/*
 * Runs xclip through a pipe and gathers its output to the end.
 */
#include "BlockingXclip.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace BlockingXclip {

QByteArray read(const char* target) {
    const QByteArray command = QByteArray("timeout 60 xclip -selection clipboard -o -t ") + target;
    FILE* pipe = popen(command.constData(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe) return {};
    QByteArray read;
    char buffer[1 << 16];
    while (const std::size_t length = std::fread(buffer, 1, sizeof buffer, pipe))
        read.append(buffer, qsizetype(length));
    // When the minute runs out, timeout exits with 124, so a hang fails here just as an error of
    // xclip does.
    EXPECT_EQ(pclose(pipe), 0) << "xclip failed or timed out";
    return read;
}

} // namespace BlockingXclip
