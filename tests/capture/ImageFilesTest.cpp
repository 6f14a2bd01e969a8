#include "capture/ImageFiles.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <system_error>

namespace {

const QRegularExpression
    namePattern(QStringLiteral(R"(^Vantrel \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d [0-9A-F]{6}\.(png|jpg)$)"));

using TestSupport::fileContents;
using TestSupport::folderEntries;

QString newFolder() { return TestSupport::newFolder(QStringLiteral("saves-")); }

TEST(ImageFilesName, CarriesLocalTimeOn24HourClockAndARandomPart) {
    const QDateTime afternoon(QDate(2026, 12, 13), QTime(14, 5, 9));
    const QString png = ImageFiles::fileName(afternoon, CaptureFileFormat::png);
    const QString jpeg = ImageFiles::fileName(afternoon, CaptureFileFormat::jpeg);
    EXPECT_TRUE(namePattern.match(png).hasMatch()) << png.toStdString();
    EXPECT_TRUE(namePattern.match(jpeg).hasMatch()) << jpeg.toStdString();
    EXPECT_TRUE(png.startsWith(QStringLiteral("Vantrel 2026-12-13 14.05.09 ")));
    EXPECT_TRUE(png.endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(jpeg.endsWith(QStringLiteral(".jpg")));
    // The same instant in UTC names the same local time.
    EXPECT_TRUE(ImageFiles::fileName(afternoon.toUTC(), CaptureFileFormat::png)
                    .startsWith(QStringLiteral("Vantrel 2026-12-13 14.05.09 ")));
    EXPECT_NE(ImageFiles::fileName(afternoon, CaptureFileFormat::png), png);
}

TEST(ImageFilesWrite, TwoSavesGetDifferentNamesAndExactlyTheirBytes) {
    const QString folder = newFolder();
    const QString first = ImageFiles::write("first png", folder, CaptureFileFormat::png);
    const QString second = ImageFiles::write("second jpeg", folder, CaptureFileFormat::jpeg);
    const QString third = ImageFiles::write("third png", folder, CaptureFileFormat::png);
    for (const QString& path : {first, second, third}) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        EXPECT_TRUE(namePattern.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
    }
    EXPECT_NE(first, third);
    EXPECT_TRUE(second.endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(fileContents(first), QByteArray("first png"));
    EXPECT_EQ(fileContents(second), QByteArray("second jpeg"));
    EXPECT_EQ(fileContents(third), QByteArray("third png"));
    // No temporary file is left beside them.
    EXPECT_EQ(folderEntries(folder).size(), 3);
}

TEST(ImageFilesWrite, SavedFilesArePrivateWhateverTheUmask) {
    const TestSupport::ScopedUmask umask(0);
    const QString path = ImageFiles::write("bytes", newFolder(), CaptureFileFormat::png);
    EXPECT_EQ(TestSupport::posixMode(path), 0600);
}

TEST(ImageFilesWrite, AMissingFolderFailsWithTheFileSystemErrorAndMakesNothing) {
    const QString parent = newFolder();
    const QString missing = parent + QStringLiteral("/missing");
    EXPECT_THROW(ImageFiles::write("bytes", missing, CaptureFileFormat::png), std::system_error);
    EXPECT_TRUE(folderEntries(parent).isEmpty());
}

TEST(ImageFilesDiscard, RemovesTheFileAndSwallowsErrors) {
    const QString path = ImageFiles::write("bytes", newFolder(), CaptureFileFormat::png);
    ImageFiles::discard(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    ImageFiles::discard(path);
}

} // namespace
