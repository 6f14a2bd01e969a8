#include "reporting/LinearKeychain.h"
#include "reporting/ReportError.h"

#include "TestSupport.h"

#include <QDirIterator>

#include <gtest/gtest.h>

namespace {

QString failureOf(const std::function<void()>& operation) {
    try {
        operation();
        return QStringLiteral("succeeded");
    } catch (const ReportError& error) {
        return error.message();
    }
}

// The files under the test's private home and XDG folders that hold text.
QStringList filesHolding(const QByteArray& text) {
    QStringList found;
    QDirIterator files(TestSupport::privateRoot(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (TestSupport::fileContents(path).contains(text)) found.append(path);
    }
    return found;
}

// Without a Secret Service there is nowhere to keep the key, and no other
// place is used instead.
TEST(KeyringAbsent, EveryOperationSaysThisComputerHasNoKeyring) {
    EXPECT_EQ(failureOf([] { LinearKeychain::saveKey(QStringLiteral("lin_api_never_on_disk")); }),
              QStringLiteral("Could not save the key: this computer has no keyring service."));
    EXPECT_EQ(failureOf([] { LinearKeychain::readKey(); }),
              QStringLiteral("The keyring could not be read: this computer has no keyring service."));
    EXPECT_EQ(failureOf([] { LinearKeychain::deleteKey(); }),
              QStringLiteral("Could not remove the key: this computer has no keyring service."));
    EXPECT_EQ(filesHolding("lin_api_never_on_disk"), QStringList());
}

} // namespace
