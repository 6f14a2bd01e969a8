#include "platform/DefaultsStore.h"

#include "document/LabError.h"
#include "platform/AppPaths.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using TestSupport::freshSuiteName;

QString suiteFile(const QString& name) { return AppPaths::configDirectory() + u'/' + name + QStringLiteral(".json"); }

TEST(DefaultsStore, EveryValueKeepsItsTypeAcrossAReload) {
    const QString name = freshSuiteName();
    const QVariantMap nested{{QStringLiteral("keyCode"), 23}, {QStringLiteral("character"), QStringLiteral("5")}};
    {
        auto store = DefaultsStore::suite(name);
        store->set(QStringLiteral("flag"), true);
        store->set(QStringLiteral("count"), 42);
        store->set(QStringLiteral("ratio"), 0.25);
        store->set(QStringLiteral("text"), QStringLiteral("clipboard"));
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
    EXPECT_EQ(store->object(QStringLiteral("list")), (QVariantList{qint64(1), QStringLiteral("two"), false}));
    EXPECT_EQ(store->object(QStringLiteral("map")).toMap().value(QStringLiteral("keyCode")), QVariant(qint64(23)));
    DefaultsStore::removeSuite(name);
}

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

TEST(DefaultsStore, RegisteredDefaultsFillMissingKeysAndAreNeverStored) {
    const QString name = freshSuiteName();
    {
        auto store = DefaultsStore::suite(name);
        store->registerDefaults({{QStringLiteral("autoCopy"), true}});
        EXPECT_EQ(store->boolean(QStringLiteral("autoCopy")), true);
        EXPECT_FALSE(store->hasStoredValue(QStringLiteral("autoCopy")));
        store->set(QStringLiteral("autoCopy"), false);
        EXPECT_EQ(store->boolean(QStringLiteral("autoCopy")), false);
        store->set(QStringLiteral("autoCopy"), QVariant());
        EXPECT_EQ(store->boolean(QStringLiteral("autoCopy")), true);
        store->set(QStringLiteral("other"), 1);
    }
    const auto reloaded = DefaultsStore::suite(name);
    EXPECT_FALSE(reloaded->object(QStringLiteral("autoCopy")).isValid());
    EXPECT_EQ(reloaded->integer(QStringLiteral("other")), 1);
    DefaultsStore::removeSuite(name);
}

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
    ASSERT_TRUE(QFile::exists(suiteFile(name)));
    EXPECT_EQ(TestSupport::posixMode(suiteFile(name)), 0600);
    DefaultsStore::removeSuite(name);
    EXPECT_FALSE(QFile::exists(suiteFile(name)));
    EXPECT_FALSE(store->object(QStringLiteral("key")).isValid());
}

struct CorruptRow {
    const char* name;
    QByteArray contents;
};

class DefaultsStoreCorruptFile : public testing::TestWithParam<CorruptRow> {};

TEST_P(DefaultsStoreCorruptFile, IsKeptAsideBeforeTheSuiteIsWrittenAgain) {
    const QString name = freshSuiteName();
    const QString path = suiteFile(name);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().contents);
    }
    const auto store = DefaultsStore::suite(name);
    EXPECT_FALSE(store->object(QStringLiteral("kept")).isValid());
    store->set(QStringLiteral("new"), true);
    QFile aside(path + QStringLiteral(".corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), GetParam().contents);
    DefaultsStore::removeSuite(name);
    QFile::remove(aside.fileName());
}

INSTANTIATE_TEST_SUITE_P(Table, DefaultsStoreCorruptFile,
                         testing::Values(CorruptRow{"not_json", "{\"kept\": {\"bool\": tru"},
                                         CorruptRow{"not_an_object", "[1, 2]"},
                                         CorruptRow{"untyped_value", "{\"kept\": true}"},
                                         CorruptRow{"bad_base64", "{\"kept\": {\"data\": \"***\"}}"},
                                         CorruptRow{"fractional_integer", "{\"kept\": {\"int\": 1.5}}"},
                                         CorruptRow{"integer_out_of_range", "{\"kept\": {\"int\": 1e300}}"}),
                         TestSupport::RowName());

TEST(DefaultsStore, AnEarlierCorruptCopyIsNotOverwritten) {
    const QString name = freshSuiteName();
    const QString path = suiteFile(name);
    for (const QByteArray& contents : {QByteArray("first"), QByteArray("second")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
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

TEST(DefaultsStore, SuiteNamesCannotLeaveTheSettingsFolder) {
    for (const char* name : {"../escape", "a/b", "", ".hidden", "space name"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(DefaultsStore::suite(QString::fromLatin1(name)), LabError);
    }
}

TEST(DefaultsStore, UnsupportedValuesAreRefusedWithoutChangingAnything) {
    const QString name = freshSuiteName();
    const auto store = DefaultsStore::suite(name);
    store->set(QStringLiteral("key"), 1);
    EXPECT_THROW(store->set(QStringLiteral("key"), QVariant(QPointF(1, 2))), LabError);
    EXPECT_EQ(store->integer(QStringLiteral("key")), 1);
    DefaultsStore::removeSuite(name);
}

} // namespace
