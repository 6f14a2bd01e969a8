#pragma once

#include "platform/HiddenRelease.h"

#include <chrono>

// How long a hidden window keeps what it drew with, for one test.
class HiddenReleaseDelay {
public:
    explicit HiddenReleaseDelay(std::chrono::milliseconds delay) { HiddenRelease::setDelay(delay); }
    ~HiddenReleaseDelay() { HiddenRelease::setDelay(m_before); }
    HiddenReleaseDelay(const HiddenReleaseDelay&) = delete;
    HiddenReleaseDelay& operator=(const HiddenReleaseDelay&) = delete;

private:
    std::chrono::milliseconds m_before = HiddenRelease::delay();
};
