#pragma once

#include "AwaitTask.h"
#include "DelegateFixture.h"
#include "app/AppDelegate.h"
#include "diagnostics/Metrics.h"
#include "editor/EditorControls.h"
#include "platform/X11CaptureProvider.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

// The timing-log rows of one event of one capture.
inline QList<QVariantMap> rowsOf(const QString& event, const QString& captureID) {
    QList<QVariantMap> found;
    for (const QVariantMap& row : Metrics::shared().rows())
        if (row.value(QStringLiteral("event")) == event && row.value(QStringLiteral("capture_id")) == captureID)
            found.append(row);
    return found;
}

// The application over the X server's real displays, its windows built;
// with registerGlobally, its hot keys can be registered with the X server.
struct CaptureDesk : DelegateFixture {
    explicit CaptureDesk(std::unique_ptr<CaptureProvider> provider = std::make_unique<X11CaptureProvider>(),
                         bool registerGlobally = false)
        : DelegateFixture(registerGlobally, std::move(provider)) {
        delegate->shell().buildMenus();
        delegate->session().buildEditorWindow();
        EXPECT_TRUE(folder.isValid());
    }

    CaptureOutcome captureFull() {
        return TestSupport::awaitTask(delegate->capturing().workflow().capture({CaptureMode::full, {}}));
    }
    QString status() const { return delegate->session().controls().status->text(); }
    QStringList savedFiles() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir folder;
};
