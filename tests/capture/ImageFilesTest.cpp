/*
 * Exercises saving images on a real file system: names, contents, modes, error sentences, progress
 * and the removal of leftovers. Most tests make a new folder, run one operation and compare the
 * folder's entries afterwards, so a stray temporary file shows up as an extra name. Cases that
 * need another user or a file size limit run the save in a forked child, because those changes
 * apply to a whole process, and report back through a pipe or the exit status. The tables pair a
 * scene or a writer with the result expected of it.
 */
#include "capture/ImageFiles.h"
#include "platform/WriteProgress.h"

#include "Programs.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <system_error>
#include <tuple>

#include <cerrno>

#include <csignal>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Anchored at both ends, so anything added before or after the name fails. The time is written
// with dots, and the random part is six uppercase hex digits.
const QRegularExpression
    namePattern(QStringLiteral(R"(^Vantrel \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d [0-9A-F]{6}\.(png|jpg)$)"));

using TestSupport::fileContents;
using TestSupport::folderEntries;

QString newFolder() { return TestSupport::newFolder(QStringLiteral("saves-")); }

TEST(ImageFilesName, CarriesLocalTimeOn24HourClockAndARandomPart) {
    // An hour past noon with one-digit minutes and seconds: a 12-hour clock or a missing zero
    // would give something other than 14.05.09.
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
    // Time and format are the same as for the first name, so only the random part can make the two
    // differ.
    EXPECT_NE(ImageFiles::fileName(afternoon, CaptureFileFormat::png), png);
}

TEST(ImageFilesWrite, TwoSavesGetDifferentNamesAndExactlyTheirBytes) {
    const QString folder = newFolder();
    // The bytes are no real images. The test needs them only to be distinct, so that a mix-up
    // between the three files would show.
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
    // Non-blocking, so that take() comes back once the queue is empty instead of waiting for
    // another event. Only IN_CREATE is watched; a file renamed into place is a different event and
    // is not reported.
    explicit CreatedNames(const QString& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE), 0);
    }
    ~CreatedNames() { ::close(m_fd); }
    // The object owns the descriptor, and a copy would close it a second time.
    CreatedNames(const CreatedNames&) = delete;
    CreatedNames& operator=(const CreatedNames&) = delete;

    // Every name reported so far; the kernel queues each event before the
    // call that made the file returns.
    QStringList take() const {
        QStringList names;
        // The events are read in place through a pointer to inotify_event, so the buffer needs
        // that type's alignment.
        alignas(inotify_event) char buffer[4096];
        // One read can return several events. On an empty queue it returns -1, which ends the
        // loop.
        for (ssize_t length; (length = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (const char* cursor = buffer; cursor < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(cursor);
                names.append(QFile::decodeName(event->name));
                // Events vary in length: len counts the name with its padding, so the next one
                // starts that far beyond the fixed header.
                cursor += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd;
};

// The expected mode is 0666 with the umask's bits taken out: 027 clears group write and all of
// others, which leaves 0640.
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
    // The watch has to be open before the save, since inotify reports only what happens after it
    // was added.
    const CreatedNames created(folder);
    const QString path = ImageFiles::write("bytes", folder, row.format);
    EXPECT_EQ(TestSupport::posixMode(path), row.mode);
    EXPECT_EQ(fileContents(path), QByteArray("bytes"));

    // The final name comes by a rename, which is not a creation.
    const QStringList names = created.take();
    // Exactly one creation means that the bytes went into a single temporary file and that the
    // final name was never created directly.
    ASSERT_EQ(names.size(), 1) << names.join(u' ').toStdString();
    // A UUID in uppercase, in groups of 8, 4, 4, 4 and 12 hex digits, followed by the extension of
    // the format being saved.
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
    // The parent is still empty, so the missing folder was not made along the way.
    EXPECT_TRUE(folderEntries(parent).isEmpty());
}

// How a save failed: its sentence, domain and errno.
struct SaveFailure {
    QString message;
    QString domain;
    int code = 0;
};

// Turns the exception into plain values that can be compared or sent through a pipe. A save that
// succeeds gives the message "saved", which no row expects, so it fails the comparison. Exceptions
// of other types pass through.
SaveFailure failureOf(const std::function<void()>& save) {
    try {
        save();
    } catch (const std::system_error& error) {
        return {QString::fromUtf8(error.what()), QString::fromUtf8(error.code().category().name()),
                error.code().value()};
    }
    return {QStringLiteral("saved"), {}, 0};
}

// The same as the user nobody, in a child process: root writes anywhere.
SaveFailure failureAsUser(const std::function<void()>& save) {
    constexpr uid_t nobody = 65534;
    int pipe[2];
    if (::pipe(pipe) != 0) return {QStringLiteral("no pipe"), {}, 0};
    // The change of user cannot be taken back once made, so it happens in a child and the test
    // process stays root.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // The group is changed first: after setuid has given up root, setgid would be refused.
        const SaveFailure failure = ::setgid(nobody) == 0 && ::setuid(nobody) == 0
                                        ? failureOf(save)
                                        : SaveFailure{QStringLiteral("could not become nobody"), {}, 0};
        // The message comes last because it is the one field that may hold line breaks; the code
        // and the domain end at the first two.
        const QByteArray out =
            QByteArray::number(failure.code) + '\n' + failure.domain.toUtf8() + '\n' + failure.message.toUtf8();
        // The child leaves by _exit so that it does not run the destructors and exit handlers it
        // inherited from the test process.
        const bool written = ::write(pipe[1], out.constData(), size_t(out.size())) == out.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    QByteArray in;
    char buffer[1024];
    // The read ends only when no write end is open, which is why the parent closed its own first.
    // Reading before waiting for the child also keeps the child from blocking on a full pipe.
    for (ssize_t length; (length = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        in.append(buffer, length);
    ::close(pipe[0]);
    int status = 0;
    EXPECT_TRUE(TestSupport::awaitChild(child, status));
    const QList<QByteArray> parts = in.split('\n');
    // A complete answer has at least two line breaks, hence three parts; a child that died early
    // gives fewer.
    if (parts.size() < 3) return {QStringLiteral("no answer from the child"), {}, 0};
    // Takes everything after the second line break as the message. For code 13 and the domain
    // NSCocoaErrorDomain that is 2 + 18 + 2, so the message starts at byte 22.
    return {QString::fromUtf8(in.mid(parts[0].size() + parts[1].size() + 2)), QString::fromUtf8(parts[1]),
            parts[0].toInt()};
}

// A folder under /tmp that the user nobody can reach but not write in.
struct ReadOnlyForUsers {
    // Qt's permissions have one hex digit each for owner, user, group and others, so 0x7755 means
    // mode 0755: others may enter and list the folder but not write. QTemporaryDir makes its
    // folder for the owner alone, so it has to be opened up first.
    ReadOnlyForUsers() { QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7755)); }
    QTemporaryDir folder{QStringLiteral("/tmp/vantrel-read-only-XXXXXX")};
};

// One way for a save to fail, with the user it runs as and the errno and sentence expected from
// it.
struct FailureRow {
    const char* name;
    // Makes the scene in parent; gives the save, the folder the sentence
    // names and the file name it may name.
    std::function<std::tuple<std::function<void()>, QString, QString>(const QString& parent)> scene;
    bool asUser;
    int code;
    // %1 the folder, %2 the file name.
    const char* sentence;
};

class ImageFilesFailure : public testing::TestWithParam<FailureRow> {};

// Every failed save says in one sentence which folder and why, keeps the
// errno for analytics and leaves nothing behind.
TEST_P(ImageFilesFailure, SaysWhichFolderAndWhyAndLeavesNothing) {
    const FailureRow& row = GetParam();
    if (row.asUser) SKIP_UNLESS_ROOT("save as the user nobody (setuid)");
    ReadOnlyForUsers shared;
    const QString parent = row.asUser ? shared.folder.path() : newFolder();
    // The scene is set here in the test process, even for rows that save as the other user; only
    // the returned save runs in the child.
    const auto [save, folder, fileName] = row.scene(parent);
    // Listed after the scene is set, so that a file or folder the scene made is not taken for
    // something the save left.
    const QStringList before = folderEntries(parent);

    const SaveFailure failure = row.asUser ? failureAsUser(save) : failureOf(save);

    // A sentence without %2 is not changed by the second replacement, so rows whose sentence names
    // no file can give an empty name.
    EXPECT_EQ(
        failure.message,
        QString::fromUtf8(row.sentence).replace(QStringLiteral("%1"), folder).replace(QStringLiteral("%2"), fileName));
    EXPECT_EQ(failure.domain, QStringLiteral("NSCocoaErrorDomain"));
    EXPECT_EQ(failure.code, row.code);
    EXPECT_EQ(folderEntries(parent), before);
}

// Makes a scene that saves into a subfolder of the parent, or into the parent itself when the name
// is empty. The subfolder is not created here. The path is captured by value because the save runs
// after the scene has returned.
const auto intoFolder = [](const QString& name) {
    return [name](const QString& parent) {
        const QString folder = name.isEmpty() ? parent : parent + u'/' + name;
        return std::tuple{
            std::function<void()>([folder] { ImageFiles::write("bytes", folder, CaptureFileFormat::png); }), folder,
            QString()};
    };
};

// The counterpart for saving to a chosen path: the parent is the folder the sentence names and the
// given name is its file.
const auto replacing = [](const QString& name) {
    return [name](const QString& parent) {
        const QString path = parent + u'/' + name;
        return std::tuple{std::function<void()>([path] { ImageFiles::replace("bytes", path); }), parent, name};
    };
};

INSTANTIATE_TEST_SUITE_P(
    Table, ImageFilesFailure,
    testing::Values(FailureRow{"missing_folder", intoFolder(QStringLiteral("missing")), false, ENOENT,
                               "The folder “%1” does not exist."},
                    FailureRow{"a_file_in_place_of_the_folder",
                               [](const QString& parent) {
                                   TestSupport::writeFile(parent + QStringLiteral("/file"), "not a folder");
                                   // Makes the inner scene and runs it at once, so the row gives
                                   // back its tuple and not another function.
                                   return intoFolder(QStringLiteral("file"))(parent);
                               },
                               false, ENOTDIR, "“%1” is not a folder."},
                    FailureRow{"read_only_folder", intoFolder(QString()), true, EACCES,
                               "You do not have permission to write in the folder “%1”."},
                    FailureRow{"save_as_onto_a_folder",
                               [](const QString& parent) {
                                   // The folder takes the very name the save is to replace.
                                   QDir(parent).mkdir(QStringLiteral("picture.png"));
                                   return replacing(QStringLiteral("picture.png"))(parent);
                               },
                               false, EISDIR, "There is a folder named “%2” in the folder “%1”."},
                    FailureRow{"save_as_into_a_read_only_folder", replacing(QStringLiteral("picture.png")), true,
                               EACCES, "You do not have permission to write in the folder “%1”."},
                    FailureRow{"save_as_into_a_missing_folder",
                               [](const QString& parent) {
                                   // Written out because replacing() would report the parent as
                                   // the folder, while the one missing here lies a level deeper.
                                   const QString path = parent + QStringLiteral("/missing/picture.png");
                                   return std::tuple{
                                       std::function<void()>([path] { ImageFiles::replace("bytes", path); }),
                                       parent + QStringLiteral("/missing"), QStringLiteral("picture.png")};
                               },
                               false, ENOENT, "The folder “%1” does not exist."}),
    TestSupport::RowName());

// A save killed half way leaves a hidden temporary file. What is removed is
// exactly that: this user's regular files named as a save names them and
// older than the instant given.
QString upperUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Dates the entry an hour back, as one left by an earlier run.
bool aged(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Two entries, for the access time and the modification time, both 3600 seconds back.
    const timeval hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    // lutimes dates a symbolic link itself and not the file it leads to. The link among the
    // leftovers thus really is old, and its age cannot be what keeps it.
    return ::lutimes(name.constData(), hourAgo) == 0;
}

bool oldFile(const QString& path) { return TestSupport::writeFile(path, "partial") && aged(path); }

// The leftovers of killed saves beside what must stay, in folder; gives the
// names that stay, the last of them a temporary file written just now.
QStringList makeLeftovers(const QString& folder) {
    // Kept in a folder of its own, so it does not appear in the listing the tests compare.
    const QString other = TestSupport::newFolder(u"elsewhere-"_qs) + u"/kept.png"_qs;
    TestSupport::writeFile(other, "a file a link leads to");
    // The order matters. The first two are the leftovers to be removed; each later one differs in
    // one point: a finished save's name, a lowercase UUID, an extra suffix, no leading dot,
    // another extension, a UUID cut to 30 characters, a link, a folder, another owner, and last a
    // file too new to remove.
    const QList<std::pair<QString, std::function<bool(const QString&)>>> entries{
        {u".vantrel-"_qs + upperUuid() + u".png"_qs, oldFile},
        {u".vantrel-"_qs + upperUuid() + u".jpg"_qs, oldFile},
        {u"Vantrel 2026-12-13 14.05.09 7C41D0.png"_qs, oldFile},
        {u".vantrel-"_qs + upperUuid().toLower() + u".png"_qs, oldFile},
        {u".vantrel-"_qs + upperUuid() + u".png.bak"_qs, oldFile},
        {u"vantrel-"_qs + upperUuid() + u".png"_qs, oldFile},
        {u".vantrel-"_qs + upperUuid() + u".gif"_qs, oldFile},
        {u".vantrel-"_qs + upperUuid().left(30) + u".png"_qs, oldFile},
        {u".vantrel-"_qs + upperUuid() + u".png"_qs,
         [other](const QString& path) { return QFile::link(other, path) && aged(path); }},
        {u".vantrel-"_qs + upperUuid() + u".png"_qs,
         [](const QString& path) { return QDir().mkdir(path) && aged(path); }},
        {u".vantrel-"_qs + upperUuid() + u".png"_qs,
         [](const QString& path) {
             // Changing the owner leaves the modification time an hour back, so only the ownership
             // sets this file apart from a real leftover. Giving a file away needs root.
             return oldFile(path) && ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
         }},
        // A save under way.
        {u".vantrel-"_qs + upperUuid() + u".png"_qs,
         [](const QString& path) { return TestSupport::writeFile(path, "being written"); }},
    };
    QStringList kept;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_TRUE(entries[i].second(folder + u'/' + entries[i].first)) << entries[i].first.toStdString();
        // Skips the two real leftovers at indexes 0 and 1. An entry that is to be removed has to
        // go before index 2.
        if (i >= 2) kept.append(entries[i].first);
    }
    return kept;
}

// The UUIDs are random, so the names have no fixed order; both sides of a comparison are sorted.
QStringList sortedEntries(const QString& folder) {
    QStringList entries = folderEntries(folder);
    entries.sort();
    return entries;
}

TEST(ImageFilesTemporaries, OnlyOurOldOnesAreRemoved) {
    SKIP_UNLESS_ROOT("hand a leftover to the user nobody (chown)");
    const QString folder = newFolder();
    // A minute back lies between the entries dated an hour ago and the one just written, so the
    // cut-off separates them clearly.
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-60);
    QStringList kept = makeLeftovers(folder);
    ImageFiles::removeTemporaries(folder, started);
    kept.sort();
    EXPECT_EQ(sortedEntries(folder), kept);
    // A folder that is not there is no failure.
    ImageFiles::removeTemporaries(folder + u"/missing"_qs, started);
}

// Writing fails part way (a file size limit here, a full disk for a user):
// the leftovers of earlier saves go with the failed one's own.
TEST(ImageFilesTemporaries, AFailedSaveRemovesThoseEarlierSavesLeft) {
    SKIP_UNLESS_ROOT("hand a leftover to the user nobody (chown)");
    const QString folder = newFolder();
    QStringList kept = makeLeftovers(folder);
    // Written before this save began, so one of the leftovers too.
    ASSERT_TRUE(aged(folder + u'/' + kept.takeLast()));
    kept.sort();
    // The size limit and the ignored signal apply to the whole process, so they are confined to a
    // child that ends with them.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 1024 bytes against the 64 KiB written below, so the save cannot finish. With SIGXFSZ
        // ignored, the write past the limit returns an error instead of killing the child.
        const rlimit limit{1024, 1024};
        // Becomes true only if the limit was set and the save threw, so exit status 0 stands for
        // both.
        bool failed = false;
        if (::setrlimit(RLIMIT_FSIZE, &limit) == 0) {
            try {
                ImageFiles::write(QByteArray(64 * 1024, 'x'), folder, CaptureFileFormat::png);
            } catch (const std::system_error&) {
                failed = true;
            }
        }
        ::_exit(failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(TestSupport::awaitChild(child, status));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not fail";
    // The aged last entry is gone from kept as well, so the listing also shows that the failed
    // save's own temporary file was removed.
    EXPECT_EQ(sortedEntries(folder), kept);
}

TEST(ImageFilesMakeFolder, MakesTheFolderAndItsParentsAsTheUsersOwn) {
    // New folders start from 0777, so a umask of 022 gives 0755 for the folder and for the parent
    // made on the way.
    const TestSupport::ScopedUmask umask(022);
    const QString parent = newFolder();
    const QString folder = parent + u"/Incoming/Screenshots"_qs;
    ImageFiles::makeFolder(folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(TestSupport::posixMode(folder), 0755);
    EXPECT_EQ(TestSupport::posixMode(parent + u"/Incoming"_qs), 0755);
    // One that is there is kept as it is.
    ASSERT_TRUE(
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The mode was narrowed to 0700, which this umask would not give a new folder, so a remade or
    // changed folder would show.
    ImageFiles::makeFolder(folder);
    EXPECT_EQ(TestSupport::posixMode(folder), 0700);
    ASSERT_TRUE(TestSupport::writeFile(parent + u"/file"_qs, "not a folder"));
    // A regular file stands where a parent folder would have to be, so the path cannot be made.
    EXPECT_THROW(ImageFiles::makeFolder(parent + u"/file/inside"_qs), std::system_error);
}

TEST(ImageFilesReplace, ReplacesTheFileWholeWithTheUmasksMode) {
    const TestSupport::ScopedUmask umask(022);
    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/picture.png");
    // The old file is 0600, so the 0644 expected later can come only from the umask and not from
    // the file replaced.
    ASSERT_TRUE(TestSupport::writeFile(path, "old", 0600));
    ImageFiles::replace("new bytes", path);
    EXPECT_EQ(fileContents(path), QByteArray("new bytes"));
    EXPECT_EQ(TestSupport::posixMode(path), 0644);
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("picture.png")});
}

// One way of writing a file that takes a progress counter; both ways have to count alike.
struct ProgressRow {
    const char* name;
    // Writes data into folder, noting its progress; the file's path.
    std::function<QString(const QByteArray&, const QString&, WriteProgress&)> write;
};

class ImageFilesProgress : public testing::TestWithParam<ProgressRow> {};

// A reach waiting behind a save watches its progress: every byte written is
// noted, the file holding exactly them.
TEST_P(ImageFilesProgress, NotesEveryByteWritten) {
    // Seven bytes over 1 MiB, 1048583 in all, so writing in blocks of a power of two ends with a
    // short one that has to be counted too.
    QByteArray data(1024 * 1024 + 7, '\0');
    // Since 251 is prime, the pattern repeats every 251 bytes and does not line up with
    // power-of-two blocks, so a repeated or misplaced block changes the contents. Byte 9, for
    // example, is 279 % 251 = 28.
    for (qsizetype at = 0; at < data.size(); ++at)
        data[at] = char(at * 31 % 251);
    WriteProgress progress;
    const QString path = GetParam().write(data, newFolder(), progress);
    // The count has to equal the size exactly: a missed block makes it too small, one noted twice
    // too large.
    EXPECT_EQ(progress.bytes(), data.size());
    EXPECT_EQ(fileContents(path), data);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ImageFilesProgress,
    testing::Values(ProgressRow{"into_a_folder",
                                [](const QByteArray& data, const QString& folder, WriteProgress& progress) {
                                    return ImageFiles::write(data, folder, CaptureFileFormat::png, &progress);
                                }},
                    ProgressRow{"replacing_a_file",
                                [](const QByteArray& data, const QString& folder, WriteProgress& progress) {
                                    const QString path = folder + QStringLiteral("/picture.png");
                                    // Puts a file there to be replaced; its three bytes are not
                                    // part of the count expected.
                                    EXPECT_TRUE(TestSupport::writeFile(path, "old", 0600));
                                    ImageFiles::replace(data, path, &progress);
                                    return path;
                                }}),
    TestSupport::RowName());

TEST(ImageFilesDiscard, RemovesTheFileAndSwallowsErrors) {
    const QString path = ImageFiles::write("bytes", newFolder(), CaptureFileFormat::png);
    ImageFiles::discard(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    // The file is already gone, so this call meets an error, and an exception escaping from it
    // would fail the test.
    ImageFiles::discard(path);
}

} // namespace
