#include "app/shell/InstalledCopy.h"
#include "editor/Symbols.h"
#include "settings/DesktopExec.h"
#include "settings/LoginItem.h"

#include "TestSupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct Outcome {
    int status;
    QString out;
};

Outcome run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
            const QString& folder = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

// The keys of a desktop entry's main group.
QHash<QString, QString> entryKeys(const QString& path) {
    QHash<QString, QString> keys;
    const QStringList lines = QString::fromUtf8(TestSupport::fileContents(path)).split(u'\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]")) << path.toStdString();
    for (const QString& line : lines.mid(1)) {
        if (line.startsWith(u'[')) break;
        if (const qsizetype equals = line.indexOf(u'='); equals > 0)
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

// desktop-file-validate has no word, not even a hint, about the entry.
void expectValid(const QString& entry) {
    const Outcome validation = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(validation.status, 0) << validation.out.toStdString();
    EXPECT_EQ(validation.out, QString()) << entry.toStdString();
}

// The files under a folder, by their full paths.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files.append(walk.next());
    files.sort();
    return files;
}

// The installation of the component alone, into prefix, staged under
// DESTDIR when given.
Outcome install(const QString& prefix, const QString& destination = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!destination.isEmpty()) environment.insert(QStringLiteral("DESTDIR"), destination);
    return run(QStringLiteral(CMAKE_COMMAND),
               {QStringLiteral("--install"), QStringLiteral(BUILD_FOLDER), QStringLiteral("--prefix"), prefix,
                QStringLiteral("--component"), QStringLiteral("vantrel")},
               environment);
}

const QString componentManifest = QStringLiteral(BUILD_FOLDER "/install_manifest_vantrel.txt");

QStringList manifestLines() {
    QStringList lines =
        QString::fromUtf8(TestSupport::fileContents(componentManifest)).split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

// The folders under a folder, by their paths below it.
QStringList foldersUnder(const QString& folder) {
    QStringList folders;
    QDirIterator walk(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext())
        folders.append(QDir(folder).relativeFilePath(walk.next()));
    folders.sort();
    return folders;
}

// What tells that an entry of the build folder was made again or written:
// its inode and the time it was last written.
struct Written {
    quint64 inode;
    qint64 nanoseconds;
    bool operator==(const Written&) const = default;
};

// Every entry of the build folder but ctest's own records (Testing), which
// the tests running beside this one write.
QHash<QString, Written> buildFolderEntries() {
    QHash<QString, Written> entries;
    const QString testing = QStringLiteral(BUILD_FOLDER "/Testing");
    QDirIterator walk(QStringLiteral(BUILD_FOLDER),
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (path == testing || path.startsWith(testing + u'/')) continue;
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0) continue;
        entries.insert(path,
                       {quint64(status.st_ino), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec});
    }
    return entries;
}

// The README's commands that remove an installation, run in a clone whose
// build/install_manifest.txt is the component's manifest.
Outcome uninstallAsTheReadmeSays() {
    const QString readme = QString::fromUtf8(TestSupport::fileContents(QStringLiteral(SOURCE_FOLDER "/README.md")));
    const qsizetype start = readme.indexOf(QStringLiteral("To uninstall"));
    const QString section = readme.mid(start, readme.indexOf(QStringLiteral("\n## "), start) - start);
    QStringList commands;
    for (const QString& line : section.split(u'\n'))
        if (line.startsWith(QStringLiteral("    "))) commands.append(line.trimmed());
    if (start < 0 || commands.isEmpty())
        return {-1, QStringLiteral("README.md has no commands under \"To uninstall\"")};
    const QString clone = TestSupport::newFolder(QStringLiteral("clone-"));
    QDir(clone).mkdir(QStringLiteral("build"));
    if (!QFile::link(componentManifest, clone + QStringLiteral("/build/install_manifest.txt")))
        return {-1, QStringLiteral("cannot link the manifest into ") + clone};
    return run(QStringLiteral("bash"),
               {QStringLiteral("-euo"), QStringLiteral("pipefail"), QStringLiteral("-c"), commands.join(u'\n')},
               QProcessEnvironment::systemEnvironment(), clone);
}

// The tray glyph, fitted into the icon's glyph square, in the icon's colours:
// white where the glyph is drawn, the tile's blue around it.
void expectDrawnFromTheTrayGlyph(const QImage& icon) {
    ASSERT_EQ(icon.size(), QSize(128, 128));
    const QImage glyph = Symbols::image(QStringLiteral("MenuBarIcon"), QSize(80, 80), Qt::white);
    int inked = 0;
    for (int y = 0; y < glyph.height(); ++y) {
        for (int x = 0; x < glyph.width(); ++x) {
            const int alpha = qAlpha(glyph.pixel(x, y));
            if (alpha != 0 && alpha != 255) continue;
            const QColor shown = icon.pixelColor(24 + x, 24 + y);
            const QColor expected = alpha == 255 ? QColor(Qt::white) : QColor(0x2b, 0x6c, 0xd6);
            inked += alpha == 255;
            EXPECT_TRUE(TestSupport::near(shown, expected, 8)) << x << ',' << y;
        }
    }
    EXPECT_GT(inked, 500);
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
}

// As the README's Installing section says, into a prefix whose name the
// desktop entry must quote and escape (not with a "%": llvm-strip 14 cannot
// write into such a folder). Only the component, so the build's own
// install_manifest.txt stays as a user's installation left it.
TEST(Installation, PutsTheStrippedProgramItsMenuEntryAndItsIconUnderThePrefix) {
    const QString prefix = TestSupport::newFolder(QStringLiteral("install prefix $x `y` "));
    const Outcome installed = install(prefix);
    ASSERT_EQ(installed.status, 0) << installed.out.toStdString();
    const QString program = prefix + QStringLiteral("/bin/vantrel");
    ASSERT_TRUE(QFileInfo(program).isExecutable());

    // No debug information is installed.
    const Outcome sections =
        run(QStringLiteral("readelf"), {QStringLiteral("--section-headers"), QStringLiteral("--wide"), program});
    EXPECT_EQ(sections.status, 0);
    EXPECT_TRUE(sections.out.contains(QStringLiteral(" .text "))) << sections.out.toStdString();
    EXPECT_FALSE(sections.out.contains(QStringLiteral(".debug_info")));

    // The menu's entry runs the installed program and says what the
    // autostart entry that program writes says.
    const QString entry = prefix + QStringLiteral("/share/applications/local.vantrel.mac.desktop");
    expectValid(entry);
    EXPECT_EQ(LoginItem(entry, program).status(), LoginItem::Status::enabled);
    const QString autostart =
        TestSupport::uniquePath(QStringLiteral("autostart-")) + QStringLiteral("/local.vantrel.mac.desktop");
    LoginItem(autostart, program).registerItem();
    expectValid(autostart);
    const QHash<QString, QString> menu = entryKeys(entry);
    const QHash<QString, QString> login = entryKeys(autostart);
    for (const char* key : {"Type", "Name", "Icon", "Categories"}) {
        EXPECT_FALSE(menu.value(QLatin1String(key)).isEmpty()) << key;
        EXPECT_EQ(menu.value(QLatin1String(key)), login.value(QLatin1String(key))) << key;
    }
    EXPECT_EQ(DesktopExec::arguments(menu.value(QStringLiteral("Exec"))), QStringList{program});
    EXPECT_EQ(DesktopExec::arguments(login.value(QStringLiteral("Exec"))), QStringList{program});

    // The icon the entries name, scalable and at every size, drawn from the
    // tray glyph.
    const QString icons = prefix + QStringLiteral("/share/icons/hicolor/");
    const QString name = menu.value(QStringLiteral("Icon"));
    QStringList expected{icons + QStringLiteral("scalable/apps/") + name + QStringLiteral(".svg")};
    for (const QString& size : QStringLiteral(ICON_SIZES).split(u' ')) {
        const QString png = icons + QStringLiteral("%1x%1/apps/").arg(size) + name + QStringLiteral(".png");
        expected.append(png);
        EXPECT_EQ(QImage(png).size(), QSize(size.toInt(), size.toInt())) << png.toStdString();
    }
    expectDrawnFromTheTrayGlyph(QImage(icons + QStringLiteral("128x128/apps/") + name + QStringLiteral(".png")));
    expectDrawnFromTheTrayGlyph(QImage(expected.first()).convertToFormat(QImage::Format_ARGB32));

    // The program there knows its copy for one installed into prefix, which
    // Check for Updates names.
    const std::optional<InstalledCopy> copy = InstalledCopy::of(program);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->prefix, prefix);

    // The manifest the README's uninstall step reads lists every file put there.
    expected << program << entry;
    expected.sort();
    EXPECT_EQ(filesUnder(prefix), expected);
    EXPECT_EQ(manifestLines(), expected);
}

// An installation, system-wide with sudo above all, makes no file in the
// build folder and writes none there but the manifest the build made, so
// that the build stays its user's. Staged under DESTDIR, as a package is
// built, it puts everything there and lists it where it will be.
TEST(Installation, WritesNothingIntoTheBuildFolderButItsManifest) {
    const QString destination = TestSupport::newFolder(QStringLiteral("install-stage-"));
    const QString prefix = QStringLiteral("/opt/vantrel");
    const QHash<QString, Written> before = buildFolderEntries();
    ASSERT_TRUE(before.contains(componentManifest));

    const Outcome installed = install(prefix, destination);
    ASSERT_EQ(installed.status, 0) << installed.out.toStdString();

    const QHash<QString, Written> after = buildFolderEntries();
    QStringList changed;
    for (auto entry = after.cbegin(); entry != after.cend(); ++entry)
        if (!before.contains(entry.key()) || (before[entry.key()] != entry.value() && entry.key() != componentManifest))
            changed.append(entry.key());
    for (auto entry = before.cbegin(); entry != before.cend(); ++entry)
        if (!after.contains(entry.key())) changed.append(entry.key());
    EXPECT_EQ(changed, QStringList());
    EXPECT_EQ(after.value(componentManifest).inode, before[componentManifest].inode);

    QStringList staged = filesUnder(destination);
    for (QString& file : staged)
        file.remove(0, destination.size());
    EXPECT_EQ(staged, manifestLines());
    EXPECT_TRUE(staged.contains(prefix + QStringLiteral("/bin/vantrel"))) << staged.join(u' ').toStdString();
    const QString entry = prefix + QStringLiteral("/share/applications/local.vantrel.mac.desktop");
    ASSERT_TRUE(staged.contains(entry));
    EXPECT_EQ(DesktopExec::arguments(entryKeys(destination + entry).value(QStringLiteral("Exec"))),
              QStringList{prefix + QStringLiteral("/bin/vantrel")});
}

// Removing an installation as the README says leaves, of what it made, only
// the prefix's own folders for programs and menu entries, which other
// programs installed there share.
TEST(Installation, UninstallingAsTheReadmeSaysLeavesOnlyThePrefixsOwnFolders) {
    const QString prefix = TestSupport::newFolder(QStringLiteral("uninstall-prefix-"));
    const Outcome installed = install(prefix);
    ASSERT_EQ(installed.status, 0) << installed.out.toStdString();
    ASSERT_FALSE(filesUnder(prefix).isEmpty());

    const Outcome uninstalled = uninstallAsTheReadmeSays();
    ASSERT_EQ(uninstalled.status, 0) << uninstalled.out.toStdString();
    EXPECT_EQ(uninstalled.out, QString());
    EXPECT_EQ(filesUnder(prefix), QStringList());
    EXPECT_EQ(foldersUnder(prefix),
              (QStringList{QStringLiteral("bin"), QStringLiteral("share"), QStringLiteral("share/applications")}));
}

} // namespace
