#pragma once

#include "TestSupport.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

// Holds every worker of the global pool until released, so work started
// meanwhile is still pending when the test acts.
class HeldWorkers {
public:
    HeldWorkers() {
        QThreadPool& pool = *QThreadPool::globalInstance();
        for (int i = 0; i < m_count; ++i)
            pool.start([this] { m_release.acquire(); });
    }
    void release() {
        m_release.release(m_count);
        m_count = 0;
    }
    // A test that stopped early still lets the pool go.
    ~HeldWorkers() {
        release();
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(TestSupport::stateDeadline));
    }

private:
    int m_count = QThreadPool::globalInstance()->maxThreadCount();
    QSemaphore m_release;
};
