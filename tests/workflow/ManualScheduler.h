#pragma once

#include "workflow/Scheduler.h"

#include <functional>
#include <vector>

// A scheduler whose clock moves only when the test moves it; due actions run
// in time order, each at its own due time.
class ManualScheduler final : public Scheduler {
public:
    double now() const override { return m_now; }

    void advanceTo(double time) {
        for (;;) {
            auto next = m_entries.end();
            for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry)
                if (entry->due <= time && (next == m_entries.end() || entry->due < next->due)) next = entry;
            if (next == m_entries.end()) break;
            const Entry entry = std::move(*next);
            m_entries.erase(next);
            m_now = std::max(m_now, entry.due);
            entry.run();
        }
        m_now = std::max(m_now, time);
    }
    void advanceBy(double seconds) { advanceTo(m_now + seconds); }

protected:
    void enqueue(double delay, std::function<void()> run) override {
        m_entries.push_back({m_now + std::max(0.0, delay), std::move(run)});
    }

private:
    struct Entry {
        double due;
        std::function<void()> run;
    };
    double m_now = 100;
    // In scheduling order, so equal due times run first come first served.
    std::vector<Entry> m_entries;
};
