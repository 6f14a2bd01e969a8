#include "capture/ImageFiles.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <system_error>

#include <sys/inotify.h>
#include <unistd.h>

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

// The names of the files made in a folder while a watch on it is open.
class CreatedNames {
public:
    explicit CreatedNames(const QString& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE), 0);
    }
    ~CreatedNames() { ::close(m_fd); }
    CreatedNames(const CreatedNames&) = delete;
    CreatedNames& operator=(const CreatedNames&) = delete;

    // Every name reported so far; the kernel queues each event before the
    // call that made the file returns.
    QStringList take() const {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t length; (length = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (const char* cursor = buffer; cursor < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(cursor);
                names.append(QFile::decodeName(event->name));
                cursor += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd;
};

struct ModeRow {
    const char* name;
    unsigned umask;
    CaptureFileFormat format;
    int mode;
};

class ImageFilesMode : public testing::TestWithParam<ModeRow> {};

// A saved screenshot is the user's document: it gets the mode the umask
// gives, from its hidden temporary file on, and that file is named for what
// it holds.
TEST_P(ImageFilesMode, SavedFilesFollowTheUmask) {
    const ModeRow& row = GetParam();
    const TestSupport::ScopedUmask umask(row.umask);
    const QString folder = newFolder();
    const CreatedNames created(folder);
    const QString path = ImageFiles::write("bytes", folder, row.format);
    EXPECT_EQ(TestSupport::posixMode(path), row.mode);
    EXPECT_EQ(fileContents(path), QByteArray("bytes"));

    // The final name comes by a rename, which is not a creation.
    const QStringList names = created.take();
    ASSERT_EQ(names.size(), 1) << names.join(u' ').toStdString();
    const QRegularExpression temporary(QStringLiteral(R"(^\.vantrel-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\.)") +
                                       row.format.fileExtension() + u'$');
    EXPECT_TRUE(temporary.match(names[0]).hasMatch()) << names[0].toStdString();
    EXPECT_EQ(folderEntries(folder), QStringList{QFileInfo(path).fileName()});
}

INSTANTIATE_TEST_SUITE_P(Table, ImageFilesMode,
                         testing::Values(ModeRow{"png_umask_022", 022, CaptureFileFormat::png, 0644},
                                         ModeRow{"jpeg_umask_022", 022, CaptureFileFormat::jpeg, 0644},
                                         ModeRow{"png_umask_000", 0, CaptureFileFormat::png, 0666},
                                         ModeRow{"jpeg_umask_027", 027, CaptureFileFormat::jpeg, 0640},
                                         ModeRow{"png_umask_077", 077, CaptureFileFormat::png, 0600}),
                         TestSupport::RowName());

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
