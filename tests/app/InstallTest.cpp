#include "editor/Symbols.h"
#include "settings/DesktopExec.h"
#include "settings/LoginItem.h"

#include "TestSupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status;
    QString out;
};

Outcome run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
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
    const Outcome install = run(QStringLiteral(CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(BUILD_FOLDER), QStringLiteral("--prefix"),
                                 prefix, QStringLiteral("--component"), QStringLiteral("vantrel")});
    ASSERT_EQ(install.status, 0) << install.out.toStdString();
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

    // The manifest the README's uninstall step reads lists every file put there.
    expected << program << entry;
    expected.sort();
    EXPECT_EQ(filesUnder(prefix), expected);
    QStringList manifest =
        QString::fromUtf8(TestSupport::fileContents(QStringLiteral(BUILD_FOLDER "/install_manifest_vantrel.txt")))
            .split(u'\n', Qt::SkipEmptyParts);
    manifest.sort();
    EXPECT_EQ(manifest, expected);
}

} // namespace
