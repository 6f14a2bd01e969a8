// An application whose accessibility thread is busy with a question that
// never comes back when it quits. Prints "asked" once the thread runs the
// question, then ends its main function.

#include "platform/AccessibilityThread.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::atomic<bool> asked = false;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QCoro::Task<> question = AccessibilityThread::shared().run(nullptr, [] {
        asked = true;
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    while (!asked)
        std::this_thread::yield();
    std::printf("asked\n");
    std::fflush(stdout);
    return 0;
}
