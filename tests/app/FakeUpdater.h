#pragma once

#include "app/shell/Updater.h"

// The self-update framework driven by the test: checkForUpdates only counts,
// and the test plays the framework's side by calling its delegate.
struct FakeUpdater : Updater {
    int started = 0;
    int checks = 0;
    void start() override { ++started; }
    void checkForUpdates() override { ++checks; }
    using Updater::delegate;
};
