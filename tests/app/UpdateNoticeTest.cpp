#include "app/shell/UpdateNotice.h"
#include "app/shell/UpdateNoticeBox.h"

#include "TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString home = QStringLiteral("/home/ada");

struct NoticeRow {
    const char* name;
    // Where the copy is installed; nothing for one in its build folder.
    std::optional<InstalledCopy> copy;
    QString text;
    QString command;
};

QString installedText(const QString& prefix) {
    return QStringLiteral("This copy of Vantrel was built from source and installed in %1. To update it, pull the "
                          "latest source, run scripts/run to build it, and install it again with:")
        .arg(prefix);
}

const NoticeRow noticeRows[] = {
    {"buildFolder", std::nullopt,
     u"This copy of Vantrel runs from its build folder. To update it, pull the latest source and build it again "
     u"with:"_qs,
     u"scripts/run"_qs},
    {"homeLocal", InstalledCopy{u"/home/ada/.local"_qs, true}, installedText(u"~/.local"_qs),
     u"cmake --install build --prefix ~/.local"_qs},
    {"usrLocal", InstalledCopy{u"/usr/local"_qs, false}, installedText(u"/usr/local"_qs),
     u"sudo cmake --install build"_qs},
    {"usrLocalAsRoot", InstalledCopy{u"/usr/local"_qs, true}, installedText(u"/usr/local"_qs),
     u"cmake --install build --prefix /usr/local"_qs},
    {"otherPrefix", InstalledCopy{u"/opt/vantrel"_qs, false}, installedText(u"/opt/vantrel"_qs),
     u"sudo cmake --install build --prefix /opt/vantrel"_qs},
    {"otherWritablePrefix", InstalledCopy{u"/srv/tools"_qs, true}, installedText(u"/srv/tools"_qs),
     u"cmake --install build --prefix /srv/tools"_qs},
    {"home", InstalledCopy{u"/home/ada"_qs, true}, installedText(u"~"_qs), u"cmake --install build --prefix ~"_qs},
    // The shell takes the folder's name as one word, ~ still expanded.
    {"homeFolderWithSpaceAndQuote", InstalledCopy{u"/home/ada/Ada's apps"_qs, true}, installedText(u"~/Ada's apps"_qs),
     u"cmake --install build --prefix ~/'Ada'\\''s apps'"_qs},
    {"otherPrefixWithSpace", InstalledCopy{u"/opt/my tools"_qs, false}, installedText(u"/opt/my tools"_qs),
     u"sudo cmake --install build --prefix '/opt/my tools'"_qs},
    {"homeOfAnotherUser", InstalledCopy{u"/home/adam/.local"_qs, true}, installedText(u"/home/adam/.local"_qs),
     u"cmake --install build --prefix /home/adam/.local"_qs},
};

class UpdateNoticeForCopy : public testing::TestWithParam<NoticeRow> {};

// A copy built from source is updated as it was made: one in its build
// folder by building again, an installed one by installing again into its
// own prefix, with sudo where this user cannot write.
TEST_P(UpdateNoticeForCopy, NamesTheCommandThatUpdatesThisCopy) {
    const UpdateNotice notice = UpdateNotice::fromSource(GetParam().copy, home);
    EXPECT_EQ(notice.text, GetParam().text);
    EXPECT_EQ(notice.command, GetParam().command);
    EXPECT_EQ(notice.plainText(), GetParam().text + u' ' + GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateNoticeForCopy, testing::ValuesIn(noticeRows), TestSupport::RowName());

TEST(UpdateNotice, ADebianPackagesCopyIsUpdatedWithTheSystem) {
    const UpdateNotice notice = UpdateNotice::package();
    EXPECT_EQ(notice.plainText(),
              u"This build of Vantrel does not check for updates. Updates come with your system’s packages."_qs);
    EXPECT_EQ(notice.command, QString());
}

struct LayoutRow {
    const char* name;
    // The files made, below a new folder.
    QStringList files;
    QString program;
    // The prefix found, below that folder; nothing for no installation.
    std::optional<QString> prefix;
    bool readOnlyBin = false;
};

class InstalledCopyOf : public testing::TestWithParam<LayoutRow> {};

// An installation is recognised by the layout cmake --install makes: the
// program in the prefix's bin, its menu entry in share/applications.
TEST_P(InstalledCopyOf, FindsThePrefixOfTheInstalledLayoutAroundTheProgram) {
    const QString folder = TestSupport::newFolder(QStringLiteral("copy-"));
    for (const QString& file : GetParam().files)
        ASSERT_TRUE(TestSupport::writeFile(folder + u'/' + file, "x", 0755));
    const QString bin = folder + QStringLiteral("/prefix/bin");
    if (GetParam().readOnlyBin) ASSERT_TRUE(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner));

    const std::optional<InstalledCopy> copy = InstalledCopy::of(folder + u'/' + GetParam().program);

    if (GetParam().readOnlyBin) QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(copy.has_value(), GetParam().prefix.has_value());
    if (!copy) return;
    EXPECT_EQ(copy->prefix, folder + u'/' + *GetParam().prefix);
    // Root writes into any folder.
    EXPECT_EQ(copy->writable, !GetParam().readOnlyBin || TestSupport::runsAsRoot());
}

const QString menuEntry = QStringLiteral("prefix/share/applications/local.vantrel.mac.desktop");

INSTANTIATE_TEST_SUITE_P(
    Table, InstalledCopyOf,
    testing::Values(
        LayoutRow{"buildFolder", {u"build/vantrel"_qs}, u"build/vantrel"_qs, std::nullopt},
        LayoutRow{"installed", {u"prefix/bin/vantrel"_qs, menuEntry}, u"prefix/bin/vantrel"_qs, u"prefix"_qs},
        LayoutRow{
            "installedReadOnly", {u"prefix/bin/vantrel"_qs, menuEntry}, u"prefix/bin/vantrel"_qs, u"prefix"_qs, true},
        LayoutRow{"binWithoutMenuEntry", {u"prefix/bin/vantrel"_qs}, u"prefix/bin/vantrel"_qs, std::nullopt}),
    TestSupport::RowName());

// The notice window, shown; it deletes itself when closed.
struct ShownBox {
    explicit ShownBox(const UpdateNotice& notice) : box(UpdateNoticeBox::make(notice, nullptr)) {
        box->show();
        label = box->findChild<QLabel*>(u"qt_msgbox_label"_qs);
    }
    ~ShownBox() { delete box; }

    QPointer<QMessageBox> box;
    QLabel* label = nullptr;
};

// Whether label lays out text within one line at its width, as it draws it.
testing::AssertionResult onOneLine(const QLabel& label, const QString& text) {
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(label.wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    document.setDefaultTextOption(option);
    if (label.textFormat() == Qt::RichText || Qt::mightBeRichText(label.text()))
        document.setHtml(label.text());
    else
        document.setPlainText(label.text());
    const int width = label.contentsRect().width() - 2 * label.margin();
    document.setTextWidth(width);
    document.documentLayout()->documentSize();
    const int at = int(document.toPlainText().indexOf(text));
    if (at < 0) return testing::AssertionFailure() << "the label does not show " << text.toStdString();
    const QTextBlock block = document.findBlock(at);
    const int start = at - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(start);
    const int end = line.textStart() + line.textLength();
    if (end < start + text.size())
        return testing::AssertionFailure() << "a line ends after \"" << text.left(end - start).toStdString() << '"';
    if (line.naturalTextWidth() > width)
        return testing::AssertionFailure() << "its line is " << line.naturalTextWidth() << " wide, the label " << width;
    return testing::AssertionSuccess();
}

class UpdateNoticeBoxCommand : public testing::TestWithParam<NoticeRow> {};

// The window lays the command out on one line that fits it: no line break
// inside the command, nothing of it cut off.
TEST_P(UpdateNoticeBoxCommand, StaysOnOneLine) {
    ShownBox shown(UpdateNotice::fromSource(GetParam().copy, home));
    ASSERT_NE(shown.label, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.box, TestSupport::stateDeadline));
    EXPECT_TRUE(onOneLine(*shown.label, GetParam().command));
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateNoticeBoxCommand, testing::ValuesIn(noticeRows), TestSupport::RowName());

// What a copy of the window's text gives is the sentences and, on a line of
// its own, the command as the shell takes it.
TEST(UpdateNoticeBox, ACopyOfItsTextGivesTheCommand) {
    const UpdateNotice notice = UpdateNotice::fromSource(InstalledCopy{u"/home/ada/.local"_qs, true}, home);
    ShownBox shown(notice);
    ASSERT_NE(shown.label, nullptr);
    QGuiApplication::clipboard()->clear();

    QTest::keyClick(shown.label, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(shown.label, Qt::Key_C, Qt::ControlModifier);

    EXPECT_EQ(QGuiApplication::clipboard()->text(), notice.text + u'\n' + notice.command);
}

} // namespace
