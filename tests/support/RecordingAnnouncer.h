#pragma once

#include "platform/Announcer.h"

#include <QString>

#include <utility>
#include <vector>

// Keeps what was announced, with its priority, instead of speaking it.
struct RecordingAnnouncer final : Announcer {
    std::vector<std::pair<QString, int>> said;
    void announce(const QString& text, int priority) override { said.emplace_back(text, priority); }
};
