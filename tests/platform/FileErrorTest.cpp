/*
 * Checks how a failed save turns into a sentence for the user without losing its errno. Each row's
 * code goes through FileError::whileSaving with the same folder and file name, and the result is
 * read back through message(), what() and code(). Qt's own messages are collected while the error
 * is built, and a single one fails the row. A folder name that contains placeholder text has a
 * test of its own.
 */
#include "platform/FileError.h"

#include "TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct SentenceRow {
    const char* name;
    int code;
    // Held as UTF-8, because the quotation marks are not ASCII: what() must match it byte for
    // byte, message() after conversion to QString.
    const char* sentence;
};

class FileErrorSentence : public testing::TestWithParam<SentenceRow> {};

// Each reason in words, with the folder and, where it matters, the file.
QStringList warnings;

TEST_P(FileErrorSentence, NamesTheFolderAndTheReason) {
    const SentenceRow& row = GetParam();
    // The list outlives each row, so a warning from an earlier one would otherwise be counted
    // again.
    warnings.clear();
    // qInstallMessageHandler takes a plain function pointer, so the lambda can capture nothing and
    // has to write to a list at namespace scope.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { warnings.append(message); });
    const FileError error = FileError::whileSaving(row.code, QStringLiteral("/home/ann/Pictures"),
                                                   QStringLiteral("Vantrel 2026-01-31 14.05.09 3F2A9C.png"));
    // Put back before the checks, so that later messages reach the usual handler again.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    EXPECT_EQ(error.message(), QString::fromUtf8(row.sentence));
    EXPECT_STREQ(error.what(), row.sentence);
    // Analytics still reads a file failure with its errno.
    EXPECT_STREQ(error.code().category().name(), "NSCocoaErrorDomain");
    // Error codes compare their categories by address, so an equal name alone would not make two
    // codes equal.
    EXPECT_EQ(&error.code().category(), &fileErrorCategory());
    EXPECT_EQ(error.code().value(), row.code);
}

// EACCES and EPERM share one sentence, and only EEXIST and EISDIR name the file. ETXTBSY has no
// sentence of its own: it gets the general one, ending in the system's words for the errno.
INSTANTIATE_TEST_SUITE_P(
    Table, FileErrorSentence,
    testing::Values(
        SentenceRow{"missing_folder", ENOENT, "The folder “/home/ann/Pictures” does not exist."},
        SentenceRow{"file_in_the_path", ENOTDIR, "“/home/ann/Pictures” is not a folder."},
        SentenceRow{"no_permission", EACCES, "You do not have permission to write in the folder “/home/ann/Pictures”."},
        SentenceRow{"not_permitted", EPERM, "You do not have permission to write in the folder “/home/ann/Pictures”."},
        SentenceRow{"read_only_disk", EROFS, "The folder “/home/ann/Pictures” is on a read-only disk."},
        SentenceRow{"disk_full", ENOSPC, "The disk is full: nothing more fits in the folder “/home/ann/Pictures”."},
        SentenceRow{"quota", EDQUOT,
                    "Your disk quota is used up: nothing more fits in the folder “/home/ann/Pictures”."},
        SentenceRow{"name_taken", EEXIST,
                    "A file named “Vantrel 2026-01-31 14.05.09 3F2A9C.png” already exists in the folder "
                    "“/home/ann/Pictures”."},
        SentenceRow{"folder_in_the_way", EISDIR,
                    "There is a folder named “Vantrel 2026-01-31 14.05.09 3F2A9C.png” in the folder "
                    "“/home/ann/Pictures”."},
        SentenceRow{"disk_error", EIO, "The disk reported an error while saving in the folder “/home/ann/Pictures”."},
        SentenceRow{"silent_share", ETIMEDOUT, "The folder “/home/ann/Pictures” did not answer."},
        SentenceRow{"gone_share", ESTALE, "The folder “/home/ann/Pictures” is no longer available."},
        SentenceRow{"rare_failure", ETXTBSY,
                    "The image could not be saved in the folder “/home/ann/Pictures”: text file busy."}),
    TestSupport::RowName());

// A folder whose name looks like a placeholder is shown as it is.
TEST(FileErrorSentence, AFolderNamedLikeAPlaceholderStaysAsItIs) {
    // If the folder were filled in first and the file name in a second pass, the folder's own %2
    // or %1 could be replaced by a.png.
    EXPECT_EQ(FileError::whileSaving(ENOENT, QStringLiteral("/tmp/%2 and %1"), QStringLiteral("a.png")).message(),
              QStringLiteral("The folder “/tmp/%2 and %1” does not exist."));
}

} // namespace
