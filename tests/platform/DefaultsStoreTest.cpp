/*
 * Exercises DefaultsStore, a typed key-value store that keeps each suite as a JSON file in the
 * settings folder. A test takes a fresh suite name, so that neither the store shared within the
 * process nor the file behind it carries over from another test. DefaultsStore::suite hands out
 * the shared store, while DefaultsStore::fromFile reads the file into a separate one, and that
 * second reading is how tests check what reached the disk. Some tests plant a file, link or folder
 * first, and that has to be in place before the store is loaded. Files set aside as .corrupt are
 * removed by the tests themselves.
 */
#include "platform/DefaultsStore.h"

#include "document/LabError.h"
#include "platform/AppPaths.h"

#include "TestSupport.h"
#include "UnwritableSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrentRun>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using TestSupport::freshSuiteName;

// Where the store is expected to keep a suite: the name "x" gives x.json in the settings folder.
// Tests plant and inspect files here, so this has to stay in step with the store's own naming, or
// a planted file would go unread.
QString suiteFile(const QString& name) { return AppPaths::configDirectory() + u'/' + name + QStringLiteral(".json"); }

// The first store is let go at the end of the inner block, before the suite is asked for again.
// Each read then uses the accessor of the type that was set.
TEST(DefaultsStore, EveryValueKeepsItsTypeAcrossAReload) {
    const QString name = freshSuiteName();
    const QVariantMap nested{{QStringLiteral("keyCode"), 23}, {QStringLiteral("character"), QStringLiteral("5")}};
    {
        auto store = DefaultsStore::suite(name);
        store->set(QStringLiteral("flag"), true);
        store->set(QStringLiteral("count"), 42);
        store->set(QStringLiteral("ratio"), 0.25);
        store->set(QStringLiteral("text"), QStringLiteral("clipboard"));
        // The length is given because the bytes hold a NUL: 8 characters of text, then 0x00 and
        // 0xff, make 10. Without it the array would end at the NUL. The last byte is not valid
        // UTF-8 either, so the value cannot pass through JSON as plain text.
        store->set(QStringLiteral("bytes"), QByteArray("{\"2\":{}}\x00\xff", 10));
        store->set(QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), false});
        store->set(QStringLiteral("map"), nested);
    }
    const auto store = DefaultsStore::suite(name);
    EXPECT_EQ(store->boolean(QStringLiteral("flag")), true);
    EXPECT_EQ(store->integer(QStringLiteral("count")), 42);
    EXPECT_EQ(store->number(QStringLiteral("ratio")), 0.25);
    EXPECT_EQ(store->string(QStringLiteral("text")), QStringLiteral("clipboard"));
    EXPECT_EQ(store->data(QStringLiteral("bytes")), QByteArray("{\"2\":{}}\x00\xff", 10));
    // The outer parentheses keep the macro from splitting the braced list at its commas. Integers
    // inside lists and maps are expected back as qint64, although they were set as int.
    EXPECT_EQ(store->object(QStringLiteral("list")), (QVariantList{qint64(1), QStringLiteral("two"), false}));
    EXPECT_EQ(store->object(QStringLiteral("map")).toMap().value(QStringLiteral("keyCode")), QVariant(qint64(23)));
    DefaultsStore::removeSuite(name);
}

// The stored type decides, not whether the value could be converted: true is not read as the
// integer 1, nor 1 as true, and bytes that happen to be plain text are not a string. A missing key
// gives the same empty result as a wrong type.
TEST(DefaultsStore, TypedReadsRefuseOtherTypes) {
    const QString name = freshSuiteName();
    auto store = DefaultsStore::suite(name);
    store->set(QStringLiteral("flag"), true);
    store->set(QStringLiteral("number"), 1);
    store->set(QStringLiteral("text"), QStringLiteral("data?"));
    store->set(QStringLiteral("bytes"), QByteArray("text?"));
    EXPECT_FALSE(store->integer(QStringLiteral("flag")).has_value());
    EXPECT_FALSE(store->boolean(QStringLiteral("number")).has_value());
    EXPECT_FALSE(store->data(QStringLiteral("text")).has_value());
    EXPECT_FALSE(store->string(QStringLiteral("bytes")).has_value());
    EXPECT_FALSE(store->string(QStringLiteral("missing")).has_value());
    DefaultsStore::removeSuite(name);
}

// Registered defaults lie beneath the stored values: a read falls through to them when nothing is
// stored, while hasStoredValue looks at the stored values alone.
TEST(DefaultsStore, RegisteredDefaultsFillMissingKeysAndAreNeverStored) {
    const QString name = freshSuiteName();
    {
        auto store = DefaultsStore::suite(name);
        store->registerDefaults({{QStringLiteral("autoCopy"), true}});
        EXPECT_EQ(store->boolean(QStringLiteral("autoCopy")), true);
        EXPECT_FALSE(store->hasStoredValue(QStringLiteral("autoCopy")));
        store->set(QStringLiteral("autoCopy"), false);
        EXPECT_EQ(store->boolean(QStringLiteral("autoCopy")), false);
        // Setting an invalid QVariant takes the stored value away. The false stored above goes,
        // and the read falls back to the registered true.
        store->set(QStringLiteral("autoCopy"), QVariant());
        EXPECT_EQ(store->boolean(QStringLiteral("autoCopy")), true);
        // Gives the reload something to find. Without it, a missing autoCopy could just as well
        // mean that nothing was loaded.
        store->set(QStringLiteral("other"), 1);
    }
    const auto reloaded = DefaultsStore::suite(name);
    // No defaults are registered after the reload, so a valid value here would mean that the
    // default had been written to the file.
    EXPECT_FALSE(reloaded->object(QStringLiteral("autoCopy")).isValid());
    EXPECT_EQ(reloaded->integer(QStringLiteral("other")), 1);
    DefaultsStore::removeSuite(name);
}

// Compares the pointers, not the contents: two requests for one name must give the same object,
// and another name a different one.
TEST(DefaultsStore, OneStorePerSuiteNameInAProcess) {
    const QString name = freshSuiteName();
    const auto first = DefaultsStore::suite(name);
    const auto second = DefaultsStore::suite(name);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, DefaultsStore::suite(freshSuiteName()));
    DefaultsStore::removeSuite(name);
}

TEST(DefaultsStore, RemovingASuiteDeletesItsFileAndValues) {
    const QString name = freshSuiteName();
    const auto store = DefaultsStore::suite(name);
    store->set(QStringLiteral("key"), QStringLiteral("value"));
    // set() has written the file by the time it returns; no flush or release of the store is
    // needed first. The checks below depend on the file being there.
    ASSERT_TRUE(QFile::exists(suiteFile(name)));
    // Read and write for the owner, nothing for anyone else.
    EXPECT_EQ(TestSupport::posixMode(suiteFile(name)), 0600);
    DefaultsStore::removeSuite(name);
    EXPECT_FALSE(QFile::exists(suiteFile(name)));
    // The pointer taken before the removal is still held, and its values in memory must be gone as
    // well as the file.
    EXPECT_FALSE(store->object(QStringLiteral("key")).isValid());
}

// One damaged settings file: contents is written to the suite's path byte for byte, and name
// labels the case.
struct CorruptRow {
    const char* name;
    QByteArray contents;
};

class DefaultsStoreCorruptFile : public testing::TestWithParam<CorruptRow> {};

// The file is planted before the suite is first asked for, since that is when it is loaded. The
// later set() then writes the suite again, and the copy set aside must still hold the original
// bytes.
TEST_P(DefaultsStoreCorruptFile, IsKeptAsideBeforeTheSuiteIsWrittenAgain) {
    const QString name = freshSuiteName();
    const QString path = suiteFile(name);
    {
        // The block closes the file, which also flushes it, before the store reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().contents);
    }
    const auto store = DefaultsStore::suite(name);
    EXPECT_FALSE(store->object(QStringLiteral("kept")).isValid());
    // The user is told, not left to find the settings gone.
    ASSERT_TRUE(store->problem().has_value());
    // Only the end of the sentence is compared. Its beginning differs between a file that could
    // not be read as a whole and one in which just some entries failed, and the table has both
    // kinds.
    EXPECT_TRUE(store->problem()->endsWith(u" kept as “"_qs + path + u".corrupt”."_qs))
        << store->problem()->toStdString();
    store->set(QStringLiteral("new"), true);
    QFile aside(path + QStringLiteral(".corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), GetParam().contents);
    DefaultsStore::removeSuite(name);
    QFile::remove(aside.fileName());
}

// The first two rows fail as a whole: JSON that is cut short, and valid JSON that is an array. In
// the others the file is an object but its one entry does not decode, because an entry must be an
// object naming its type, such as {"bool": true}, with a value that fits: 1.5 is no integer, and
// 1e300 is beyond 64 bits.
INSTANTIATE_TEST_SUITE_P(Table, DefaultsStoreCorruptFile,
                         testing::Values(CorruptRow{"not_json", "{\"kept\": {\"bool\": tru"},
                                         CorruptRow{"not_an_object", "[1, 2]"},
                                         CorruptRow{"untyped_value", "{\"kept\": true}"},
                                         CorruptRow{"bad_base64", "{\"kept\": {\"data\": \"***\"}}"},
                                         CorruptRow{"fractional_integer", "{\"kept\": {\"int\": 1.5}}"},
                                         CorruptRow{"integer_out_of_range", "{\"kept\": {\"int\": 1e300}}"}),
                         TestSupport::RowName());

TEST(DefaultsStore, AFileThatIsNoSettingsIsSetAsideWithASentence) {
    const QString name = freshSuiteName();
    const QString path = suiteFile(name);
    ASSERT_TRUE(TestSupport::writeFile(path, "<<<<<<< HEAD\n", 0600));
    EXPECT_EQ(DefaultsStore::fromFile(name)->problem(),
              u"Vantrel could not read its settings file and starts with default settings; the file is kept as “"_qs +
                  path + u".corrupt”."_qs);
    QFile::remove(path + u".corrupt"_qs);
}

// Each round plants a file and loads the suite. The pointer returned is dropped at once, so the
// second round reads the file anew instead of meeting the store of the first. "first" ends up in
// .corrupt and "second" in .corrupt.1, the next free name.
TEST(DefaultsStore, AnEarlierCorruptCopyIsNotOverwritten) {
    const QString name = freshSuiteName();
    const QString path = suiteFile(name);
    for (const QByteArray& contents : {QByteArray("first"), QByteArray("second")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        // Closed by hand because the file object is still in scope when the suite is loaded below,
        // and unflushed bytes would not be seen.
        file.close();
        DefaultsStore::suite(name);
    }
    QFile first(path + QStringLiteral(".corrupt"));
    QFile second(path + QStringLiteral(".corrupt.1"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("first"));
    EXPECT_EQ(second.readAll(), QByteArray("second"));
    first.remove();
    second.remove();
}

// The name becomes part of a file path, so "../escape" would land beside the settings folder and
// "a/b" in a folder below it. Leading dots and spaces are refused too, though they would stay
// inside.
TEST(DefaultsStore, SuiteNamesCannotLeaveTheSettingsFolder) {
    for (const char* name : {"../escape", "a/b", "", ".hidden", "space name"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(DefaultsStore::suite(QString::fromLatin1(name)), LabError);
    }
}

// QPointF stands for a type that the store does not accept. The refusal must come before the old
// value is touched, so the key still reads 1.
TEST(DefaultsStore, UnsupportedValuesAreRefusedWithoutChangingAnything) {
    const QString name = freshSuiteName();
    const auto store = DefaultsStore::suite(name);
    store->set(QStringLiteral("key"), 1);
    EXPECT_THROW(store->set(QStringLiteral("key"), QVariant(QPointF(1, 2))), LabError);
    EXPECT_EQ(store->integer(QStringLiteral("key")), 1);
    DefaultsStore::removeSuite(name);
}

struct WriteFailureRow {
    const char* name;
    UnwritableSettings::Kind kind;
};

class DefaultsStoreWriteFailure : public testing::TestWithParam<WriteFailureRow> {};

// Runs the four ways to write (replace, add, remove, several at once) against settings that cannot
// be stored. After each one the values in memory must be as before, so every write starts from the
// same state: kept is 1 and added is missing.
TEST_P(DefaultsStoreWriteFailure, ReachesTheCallerAndChangesNothing) {
    const QString name = freshSuiteName();
    const auto store = DefaultsStore::suite(name);
    // Stored while writing still works, so that there is a value to replace and to remove below.
    store->set(QStringLiteral("kept"), 1);
    {
        // Settings cannot be written while this object lives. The block ends before the file is
        // read back and the suite removed.
        const UnwritableSettings unwritable(GetParam().kind);
        for (const auto& write : std::initializer_list<std::function<void()>>{
                 [&] { store->set(QStringLiteral("kept"), 2); },
                 [&] { store->set(QStringLiteral("added"), true); },
                 [&] { store->remove(QStringLiteral("kept")); },
                 [&] {
                     store->setValues({{QStringLiteral("kept"), 3}, {QStringLiteral("added"), true}});
                 },
             }) {
            try {
                // Caught by hand, not with EXPECT_THROW, because the message is compared too: the
                // caller has to get the reason for the failure. A write that returns normally is
                // reported on the next line.
                write();
                ADD_FAILURE() << "a settings write that could not be stored reported success";
            } catch (const LabError& error) {
                EXPECT_EQ(error.message(), unwritable.failure());
            }
            EXPECT_EQ(store->integer(QStringLiteral("kept")), 1);
            EXPECT_FALSE(store->hasStoredValue(QStringLiteral("added")));
        }
        // Removing what is not there writes nothing, so it cannot fail.
        EXPECT_NO_THROW(store->remove(QStringLiteral("absent")));
    }
    // Read from the file, since suite() would hand back the store already checked in memory.
    EXPECT_EQ(DefaultsStore::fromFile(name)->integer(QStringLiteral("kept")), 1);
    DefaultsStore::removeSuite(name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultsStoreWriteFailure,
    testing::Values(WriteFailureRow{"folder_without_writes", UnwritableSettings::Kind::folderWithoutWrites},
                    WriteFailureRow{"file_in_place_of_the_folder", UnwritableSettings::Kind::fileInPlace}),
    TestSupport::RowName());

// The keys of each changed() signal the spy caught, in order.
QList<QStringList> changedKeys(const QSignalSpy& spy) {
    QList<QStringList> all;
    for (const QList<QVariant>& arguments : spy) {
        QStringList keys = arguments.at(0).toStringList();
        // Sorted so that a test does not depend on the order of keys within one signal. The order
        // of the signals themselves is kept.
        keys.sort();
        all.append(keys);
    }
    return all;
}

// Five signals come from seven calls. Setting flag twice to true announces it once, and the
// integer 1 announces it again. setValues names only text, because flag is already 1 and gone was
// never there. Removing text announces it once, not twice. Removing the suite announces flag, the
// one value left.
TEST(DefaultsStore, EveryWriterOfASuiteNotifiesEveryWatcherOfTheKeysItChanged) {
    const QString name = freshSuiteName();
    const auto store = DefaultsStore::suite(name);
    const auto sameSuite = DefaultsStore::suite(name);
    // The spy watches one pointer while the writes go through the other. Both lead to the same
    // store, so the signal arrives.
    QSignalSpy spy(store.get(), &DefaultsStore::changed);
    sameSuite->set(u"flag"_qs, true);
    sameSuite->set(u"flag"_qs, true);
    sameSuite->set(u"flag"_qs, 1); // the same number in another type is a change
    sameSuite->setValues({{u"flag"_qs, 1}, {u"text"_qs, u"a"_qs}, {u"gone"_qs, QVariant()}});
    sameSuite->remove(u"text"_qs);
    sameSuite->remove(u"text"_qs);
    DefaultsStore::removeSuite(name);
    EXPECT_EQ(changedKeys(spy),
              (QList<QStringList>{{u"flag"_qs}, {u"flag"_qs}, {u"text"_qs}, {u"text"_qs}, {u"flag"_qs}}));
}

// Covers both ways to fail: a good value that cannot be written, and a value of an unsupported
// type. In the second call a alone would be fine, but it must not be announced when b is refused.
TEST(DefaultsStore, AFailedWriteNotifiesNobody) {
    const QString name = freshSuiteName();
    const auto store = DefaultsStore::suite(name);
    QSignalSpy spy(store.get(), &DefaultsStore::changed);
    {
        const UnwritableSettings unwritable;
        EXPECT_THROW(store->set(u"flag"_qs, true), LabError);
    }
    EXPECT_THROW(store->setValues({{u"a"_qs, 1}, {u"b"_qs, QVariant(QPointF(1, 2))}}), LabError);
    EXPECT_EQ(spy.count(), 0);
    DefaultsStore::removeSuite(name);
}

// Storing what is already stored changes nothing, so a settings folder that
// cannot be written does not stop it.
TEST(DefaultsStore, AWriteThatChangesNothingWritesNothing) {
    const QString name = freshSuiteName();
    const auto store = DefaultsStore::suite(name);
    // Stored before writing is blocked, so that the calls below repeat values that are really
    // there.
    store->setValues({{u"flag"_qs, true}, {u"count"_qs, 2}});
    QSignalSpy spy(store.get(), &DefaultsStore::changed);
    {
        const UnwritableSettings unwritable;
        EXPECT_NO_THROW(store->set(u"flag"_qs, true));
        // Three kinds of no change in one call: two equal values, and an invalid QVariant that
        // asks to remove a key which is not stored.
        EXPECT_NO_THROW(store->setValues({{u"flag"_qs, true}, {u"count"_qs, 2}, {u"absent"_qs, QVariant()}}));
        // The same number in another type is a change, and the write fails.
        EXPECT_THROW(store->set(u"count"_qs, 2.0), LabError);
    }
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(DefaultsStore::fromFile(name)->integer(u"count"_qs), 2);
    DefaultsStore::removeSuite(name);
}

// A dotfile manager keeps the settings file elsewhere and links to it: the
// link is read, and written through, and stays a link.
TEST(DefaultsStore, ALinkToOurOwnFileIsFollowedAndKept) {
    const QString name = freshSuiteName();
    const QString path = suiteFile(name);
    const QString target = TestSupport::newFolder(u"dotfiles-"_qs) + u"/vantrel.json"_qs;
    ASSERT_TRUE(TestSupport::writeFile(target, R"({"kept": {"bool": true}})", 0644));
    // The first argument is what the link leads to, the second the link itself, here at the place
    // of the settings file.
    ASSERT_TRUE(QFile::link(target, path));
    const auto store = DefaultsStore::fromFile(name);
    EXPECT_EQ(store->boolean(u"kept"_qs), true);
    EXPECT_EQ(store->problem(), std::nullopt);
    store->set(u"added"_qs, 7);
    // A write that put a new file at the suite's path would replace the link and leave the target
    // as it was. Link and target are therefore both checked after set().
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), target);
    EXPECT_FALSE(QFileInfo::exists(path + u".corrupt"_qs));
    const auto reread = DefaultsStore::fromFile(name);
    EXPECT_EQ(reread->boolean(u"kept"_qs), true);
    EXPECT_EQ(reread->integer(u"added"_qs), 7);
    EXPECT_TRUE(TestSupport::fileContents(target).contains("added"));
    // Removes the link, not the file it leads to.
    QFile::remove(path);
}

TEST(DefaultsStore, AFolderInPlaceOfTheFileFailsTheWrite) {
    const QString name = freshSuiteName();
    const auto store = DefaultsStore::suite(name);
    // Made after the store was loaded, so it is the write that meets the folder and not the load.
    // mkpath creates the suite's path itself as a folder with another one inside it.
    ASSERT_TRUE(QDir().mkpath(suiteFile(name) + QStringLiteral("/inside")));
    EXPECT_THROW(store->set(QStringLiteral("key"), 1), LabError);
    EXPECT_FALSE(store->hasStoredValue(QStringLiteral("key")));
    QDir(suiteFile(name)).removeRecursively();
}

// QVariantMap goes through its keys in order, so a comes before the refused b. A store that took
// the values one by one would already have kept a.
TEST(DefaultsStore, SeveralValuesAreStoredAllOrNone) {
    const QString name = freshSuiteName();
    const auto store = DefaultsStore::suite(name);
    EXPECT_THROW(store->setValues({{QStringLiteral("a"), 1}, {QStringLiteral("b"), QVariant(QPointF(1, 2))}}),
                 LabError);
    EXPECT_FALSE(store->hasStoredValue(QStringLiteral("a")));
    store->setValues({{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("two")}});
    const auto reread = DefaultsStore::fromFile(name);
    EXPECT_EQ(reread->integer(QStringLiteral("a")), 1);
    EXPECT_EQ(reread->string(QStringLiteral("b")), QStringLiteral("two"));
    DefaultsStore::removeSuite(name);
}

// fromFile gives a store of its own, filled from the file at that moment. When the shared store
// later changes key from 1 to 2, this one still reads 1.
TEST(DefaultsStore, AStoreFromTheFileIsNotTheSharedOne) {
    const QString name = freshSuiteName();
    const auto shared = DefaultsStore::suite(name);
    shared->set(QStringLiteral("key"), 1);
    const auto reread = DefaultsStore::fromFile(name);
    EXPECT_NE(reread, shared);
    EXPECT_EQ(reread->integer(QStringLiteral("key")), 1);
    shared->set(QStringLiteral("key"), 2);
    EXPECT_EQ(reread->integer(QStringLiteral("key")), 1);
    DefaultsStore::removeSuite(name);
}

// The entry tint names a type the store does not know, while its two neighbours are well formed.
// The neighbours stay in use, the sentence speaks of some settings and not of the whole file, and
// the copy holds the file as it was, tint included.
TEST(DefaultsStore, EntriesThatDecodeAreKeptBesideOneThatDoesNot) {
    const QString name = freshSuiteName();
    const QString path = suiteFile(name);
    const QByteArray contents = R"({"autoOpen": {"bool": false}, "tint": {"colour": "red"}, "count": {"int": 3}})";
    ASSERT_TRUE(TestSupport::writeFile(path, contents, 0600));
    const auto store = DefaultsStore::suite(name);
    EXPECT_EQ(store->boolean(QStringLiteral("autoOpen")), false);
    EXPECT_EQ(store->integer(QStringLiteral("count")), 3);
    EXPECT_FALSE(store->object(QStringLiteral("tint")).isValid());
    EXPECT_EQ(store->problem(), u"Some of Vantrel's settings could not be read and are back to their defaults; the "
                                u"file as it was is kept as “"_qs +
                                    path + u".corrupt”."_qs);
    EXPECT_EQ(TestSupport::fileContents(path + QStringLiteral(".corrupt")), contents);
    // The file now holds what was kept, so the next run finds the same.
    const auto reread = DefaultsStore::fromFile(name);
    EXPECT_EQ(reread->boolean(QStringLiteral("autoOpen")), false);
    EXPECT_EQ(reread->integer(QStringLiteral("count")), 3);
    // Had tint stayed in the file, the second load would have set it aside once more, under this
    // name.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".corrupt.1")));
    DefaultsStore::removeSuite(name);
    QFile::remove(path + QStringLiteral(".corrupt"));
}

// make puts something other than a usable settings file at path, and returns false if it could
// not.
struct OddFileRow {
    const char* name;
    std::function<bool(const QString& path)> make;
};

class DefaultsStoreOddFile : public testing::TestWithParam<OddFileRow> {};

// Loading runs on another thread, so a load that hangs fails the test
// instead of stopping it.
TEST_P(DefaultsStoreOddFile, IsMovedAsideWithoutBeingRead) {
    const QString name = freshSuiteName();
    const QString path = suiteFile(name);
    ASSERT_TRUE(GetParam().make(path));
    QFuture<bool> loaded =
        QtConcurrent::run([&] { return !DefaultsStore::fromFile(name)->object(QStringLiteral("kept")).isValid(); });
    // Opening a FIFO to read waits until something opens it to write, which is how a careless load
    // would hang.
    if (!QTest::qWaitFor([&] { return loaded.isFinished(); }, TestSupport::stateDeadline)) {
        // A writer lets the stuck open go on, so the thread can end.
        QFile writer(path);
        writer.open(QIODevice::WriteOnly);
        writer.close();
        // The other thread has to end before the test returns, since its lambda refers to name on
        // this stack.
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished(); }, TestSupport::stateDeadline));
        FAIL() << "loading the settings waited on the file";
    }
    EXPECT_TRUE(loaded.result());
    // Gone from its old place and present under the new name, so it was moved. Only its existence
    // is checked, because opening the FIFO here would wait as well.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".corrupt")));
    QFile::remove(path + QStringLiteral(".corrupt"));
}

INSTANTIATE_TEST_SUITE_P(Table, DefaultsStoreOddFile,
                         testing::Values(OddFileRow{"fifo",
                                                    [](const QString& path) {
                                                        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
                                                    }},
                                         OddFileRow{"too_large",
                                                    [](const QString& path) {
                                                        // 9 MiB of text inside an otherwise well-formed
                                                        // string entry, so that size is the only ground for
                                                        // setting the file aside.
                                                        const QByteArray filler(9 * 1024 * 1024, 'x');
                                                        return TestSupport::writeFile(
                                                            path, R"({"kept": {"string": ")" + filler + R"("}})", 0600);
                                                    }}),
                         TestSupport::RowName());

struct LinkRow {
    const char* name;
    // Makes what the link leads to at target.
    std::function<bool(const QString& target)> make;
    // What make needs root for, if anything.
    const char* needsRootTo = nullptr;
};

class DefaultsStoreLinkToNoSettings : public testing::TestWithParam<LinkRow> {};

// A dotfile manager's link that leads to no settings of ours (a copy with
// merge-conflict markers, nothing at all, a FIFO): neither the link nor what
// it leads to is renamed, replaced or written; the suite runs on its
// defaults and every change is refused with the sentence the user read.
TEST_P(DefaultsStoreLinkToNoSettings, KeepsTheLinkAndItsTargetAndRunsOnDefaultsWithoutWriting) {
    // Comes before anything is created, so a skipped row leaves nothing behind.
    if (GetParam().needsRootTo) SKIP_UNLESS_ROOT(GetParam().needsRootTo);
    const QString name = freshSuiteName();
    const QString path = suiteFile(name);
    const QString dotfiles = TestSupport::newFolder(u"dotfiles-"_qs);
    const QString target = dotfiles + u"/vantrel.json"_qs;
    ASSERT_TRUE(GetParam().make(target));
    ASSERT_TRUE(QFile::link(target, path));
    // Taken once the target and the link exist but before the load, so any file added to or
    // renamed in the folder shows up in the comparison below.
    const QStringList before = TestSupport::folderEntries(dotfiles);
    // Only a regular file is read: reading the FIFO would wait, and the other rows have no
    // contents to compare.
    const QByteArray contents = QFileInfo(target).isFile() ? TestSupport::fileContents(target) : QByteArray();
    // Loaded on another thread, so a load that waits on the FIFO fails the
    // test instead of stopping it.
    QFuture<std::shared_ptr<DefaultsStore>> loaded = QtConcurrent::run([&] {
        std::shared_ptr<DefaultsStore> store = DefaultsStore::fromFile(name);
        // A QObject belongs to the thread that made it and can only be pushed away from there, so
        // the loading thread hands the store over before returning it. The test then uses it on
        // the main thread.
        store->moveToThread(qApp->thread());
        return store;
    });
    if (!QTest::qWaitFor([&] { return loaded.isFinished(); }, TestSupport::stateDeadline)) {
        QFile writer(target);
        writer.open(QIODevice::WriteOnly);
        writer.close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished(); }, TestSupport::stateDeadline));
        FAIL() << "loading the settings waited on what the link leads to";
    }
    const std::shared_ptr<DefaultsStore> store = loaded.result();
    EXPECT_FALSE(store->object(u"kept"_qs).isValid());
    // Names both the target and the link, since the user can mend either one. The store must
    // report this as its problem and give the same text in the error of a refused change.
    const QString sentence = u"Vantrel cannot read its settings from “"_qs + target + u"”, where the link “"_qs + path +
                             u"” leads, so it runs on default settings and saves no change until that file is fixed "
                             u"or the link removed."_qs;
    EXPECT_EQ(store->problem(), sentence);
    try {
        store->set(u"autoOpen"_qs, false);
        ADD_FAILURE() << "a change was stored over a link to no settings";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), sentence);
    }
    EXPECT_FALSE(store->hasStoredValue(u"autoOpen"_qs));
    // What changes nothing still cannot fail.
    EXPECT_NO_THROW(store->remove(u"absent"_qs));
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), target);
    EXPECT_EQ(TestSupport::folderEntries(dotfiles), before);
    if (!contents.isEmpty()) EXPECT_EQ(TestSupport::fileContents(target), contents);
    // The link is the one entry in the settings folder that carries the suite's name: no .corrupt
    // copy and no half-written file beside it.
    EXPECT_EQ(TestSupport::folderEntries(QFileInfo(path).absolutePath()).filter(name).size(), 1);
    QFile::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultsStoreLinkToNoSettings,
    testing::Values(
        LinkRow{"merge_conflict_markers",
                [](const QString& target) {
                    return TestSupport::writeFile(target,
                                                  "<<<<<<< HEAD\n{\"kept\": {\"bool\": true}}\n=======\n"
                                                  "{\"kept\": {\"bool\": false}}\n>>>>>>> laptop\n",
                                                  0600);
                }},
        LinkRow{"an_entry_that_cannot_be_read",
                [](const QString& target) {
                    // In a plain file, kept would survive beside the unreadable tint. Behind a
                    // link the whole suite runs on defaults, as keeping the good entries would
                    // mean rewriting the target.
                    return TestSupport::writeFile(target, R"({"kept": {"bool": true}, "tint": {"colour": "red"}})",
                                                  0600);
                }},
        LinkRow{"nothing", [](const QString&) { return true; }},
        LinkRow{"a_fifo",
                [](const QString& target) { return ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0; }},
        LinkRow{"another_users_file",
                [](const QString& target) {
                    // The contents are good settings, so the owner is what makes the file
                    // unacceptable. Giving it to the next user id needs root, hence the text in
                    // the last field.
                    return TestSupport::writeFile(target, R"({"kept": {"bool": true}})") &&
                           ::chown(QFile::encodeName(target).constData(), ::geteuid() + 1, ::getegid()) == 0;
                },
                "hand the file to another user (chown)"},
        LinkRow{"a_folder", [](const QString& target) { return QDir().mkpath(target); }}),
    TestSupport::RowName());

} // namespace
