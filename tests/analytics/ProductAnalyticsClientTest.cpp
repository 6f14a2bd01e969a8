/*
 * Runs the analytics client, and the Analytics layer above it, against a local HTTPS server and
 * checks what is sent, what stays queued on disk and when the queue is deleted. A test turns a
 * FakeIngest into a service, captures events into a store folder, flushes, then waits in the event
 * loop for a signal or for the server's records. A client must be set up and opted in before it
 * captures. The store folder is named after the key, and the tests share one key, so both fixtures
 * delete that folder when a test ends. Other tests cover unusable services, refused peers and the
 * validation run.
 */
#include "analytics/ProductAnalyticsClient.h"
#include "AwaitTask.h"
#include "analytics/Analytics.h"
#include "analytics/AnalyticsPrivacy.h"
#include "document/LabError.h"
#include "platform/AppPaths.h"
#include "platform/DefaultsStore.h"

#include "AnalyticsHarness.h"
#include "FakeIngest.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// With the default four letters the key has 4 + 4 × 11 = 48 characters, the length the key rule
// asks for; other letters must also be four long.
QString testKey(const QString& letters = QStringLiteral("A1b2")) {
    return QStringLiteral("phc_") + letters.repeated(11);
}

// Adds the test certificate to a copy of the default TLS settings, so only clients built from this
// service trust it. Leaving tls unset makes the client use the system's settings, which do not
// know the certificate.
AnalyticsService trustedService(const FakeIngest& ingest, const QString& key = testKey()) {
    AnalyticsService service{key, ingest.endpoint(), std::nullopt};
    service.tls = QSslConfiguration::defaultConfiguration();
    service.tls->addCaCertificate(LoopbackCertificate::shared().certificate);
    return service;
}

struct ServiceRow {
    std::string name;
    QString key;
    QString endpoint;
    bool usable;
};

class AnalyticsServiceForm : public testing::TestWithParam<ServiceRow> {};

TEST_P(AnalyticsServiceForm, NeedsAVendorKeyAndAnHttpsEndpoint) {
    const AnalyticsService service{GetParam().key, QUrl(GetParam().endpoint), std::nullopt};
    EXPECT_EQ(service.isUsable(), GetParam().usable);
}

const QString ingestURL = QStringLiteral("https://eu.ingest.example");

// Apart from Empty, each bad row differs from Good in one respect. OtherPrefix and PathInKey keep
// the length at 48 (4 + 44 and 7 + 41), so they fail by their characters and not by their size.
INSTANTIATE_TEST_SUITE_P(
    Rows, AnalyticsServiceForm,
    testing::Values(ServiceRow{"Good", testKey(), ingestURL, true}, ServiceRow{"Empty", QString(), QString(), false},
                    ServiceRow{"NoKey", QString(), ingestURL, false},
                    ServiceRow{"KeyTooShort", testKey().chopped(1), ingestURL, false},
                    ServiceRow{"KeyTooLong", testKey() + QLatin1Char('x'), ingestURL, false},
                    ServiceRow{"OtherPrefix", QStringLiteral("phx_") + testKey().mid(4), ingestURL, false},
                    ServiceRow{"PathInKey", QStringLiteral("phc_../") + testKey().mid(7), ingestURL, false},
                    ServiceRow{"PlainHttp", testKey(), QStringLiteral("http://eu.ingest.example"), false},
                    ServiceRow{"CredentialsInEndpoint", testKey(), QStringLiteral("https://user:pw@eu.ingest.example"),
                               false},
                    ServiceRow{"NoHost", testKey(), QStringLiteral("https://"), false}),
    TestSupport::RowName());

// Whether this process has loaded a TLS library.
bool tlsLibraryLoaded() {
    // Linux lists the files mapped into the process here. When the list cannot be read the answer
    // is true, so the test below stops at its first assertion instead of passing without having
    // looked.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return true;
    const QByteArray mapped = maps.readAll();
    return mapped.contains("/libssl.") || mapped.contains("opensslbackend");
}

// A run that sends nothing (analytics off, or a build without a project)
// never needs TLS: only the client that uploads reads the system's settings.
TEST(AnalyticsServiceTls, IsReadOnlyByTheClientThatUploads) {
    // Needs a process in which nothing has used TLS yet, or the later checks could not tell who
    // loaded the library.
    ASSERT_FALSE(tlsLibraryLoaded());
    const AnalyticsService service = AnalyticsService::fromBuild();
    EXPECT_FALSE(service.tls.has_value());
    EXPECT_FALSE(tlsLibraryLoaded());

    // Constructing the client is enough to load TLS; neither setup nor a flush is needed.
    const ProductAnalyticsClient client({service, {}});
    EXPECT_TRUE(tlsLibraryLoaded()) << "the client reads the system's TLS settings";
}

class ProductAnalyticsClientTest : public testing::Test {
protected:
    // Returns a client ready to capture, with the app's own filter as its hook. A malformed key
    // makes setup throw, so this helper is for usable services only.
    std::unique_ptr<ProductAnalyticsClient> makeClient(const AnalyticsService& service) {
        auto client = std::make_unique<ProductAnalyticsClient>(
            ProductAnalyticsClient::Configuration{service, &Analytics::beforeSendHook});
        client->setup();
        client->optIn();
        return client;
    }

    // Every client here uses the same key, so they share one store folder.
    ~ProductAnalyticsClientTest() override { QDir(trustedService(ingest).storeFolder()).removeRecursively(); }

    // Still alive while the destructor body runs, which asks it for an endpoint. The folder itself
    // depends on the key alone, so the cleanup also covers tests that use a server of their own.
    FakeIngest ingest;
};

TEST_F(ProductAnalyticsClientTest, ForeignNamesAndKeysNeverArrive) {
    auto client = makeClient(trustedService(ingest));
    // This name is unknown and the next has a trailing space, so both events are dropped whole.
    // The third has a known name and loses only its forbidden properties.
    client->capture(QStringLiteral("custom:secret_view"), {{QStringLiteral("image_width"), 1}});
    client->capture(QStringLiteral("app:launch_start "), {{QStringLiteral("image_width"), 2}});
    client->capture(QStringLiteral("settings:page_view"),
                    {{QStringLiteral("image_width"), 3},
                     {QStringLiteral("notes"), QStringLiteral("private")},
                     {QStringLiteral("$device_name"), QStringLiteral("work-pc")},
                     {QStringLiteral("tool_name"), QVariantList{QStringLiteral("arrow")}}});
    // One of three is left before any flush, so the filter works at capture and refused events
    // never reach the queue.
    EXPECT_EQ(client->queuedCount(), 1);
    // The spy has to exist before the flush, or a signal sent early would be missed and the wait
    // would time out.
    QSignalSpy uploaded(client.get(), &ProductAnalyticsClient::uploaded);
    client->flush();
    ASSERT_TRUE(uploaded.wait(TestSupport::stateDeadline));
    ASSERT_EQ(ingest.requests().size(), 1);
    EXPECT_EQ(ingest.requests()[0].method, "POST");
    EXPECT_EQ(ingest.requests()[0].path, "/batch/");
    EXPECT_EQ(ingest.requests()[0].body.value(QLatin1String("api_key")).toString(), testKey());
    const QList<QJsonObject> events = ingest.events();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value(QLatin1String("event")).toString(), QStringLiteral("settings:page_view"));
    const QJsonObject properties = events[0].value(QLatin1String("properties")).toObject();
    // Only image_width comes from the caller; the other eight are added on the way out. Comparing
    // complete sorted lists catches an extra key as well as a missing one.
    QStringList expected{QStringLiteral("image_width"),
                         QStringLiteral("$geoip_disable"),
                         QStringLiteral("distinct_id"),
                         QStringLiteral("$device_id"),
                         QStringLiteral("$lib"),
                         QStringLiteral("$lib_version"),
                         QStringLiteral("$process_person_profile"),
                         QStringLiteral("$is_identified"),
                         QStringLiteral("$insert_id")};
    QStringList keys = properties.keys();
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected);
    // The three captures used widths 1, 2 and 3, so this value also tells which of them arrived.
    EXPECT_EQ(properties.value(QLatin1String("image_width")).toInt(), 3);
    EXPECT_EQ(properties.value(QLatin1String("$process_person_profile")), QJsonValue(false));
    EXPECT_EQ(client->queuedCount(), 0);
}

TEST_F(ProductAnalyticsClientTest, TheQueueIsPrivateAndSurvivesARestart) {
    const AnalyticsService service = trustedService(ingest);
    {
        auto client = makeClient(service);
        client->capture(QStringLiteral("editor:window_view"), {});
        client->capture(QStringLiteral("editor:tool_update"), {{QStringLiteral("tool_name"), QStringLiteral("crop")}});
        // Nothing was flushed, so from here the two events exist only in the store folder.
        client->close();
    }
    EXPECT_EQ(service.storeFolder(), AppPaths::dataDirectory() + QLatin1Char('/') + testKey());
    // Owner-only access: 0700 for the folder and 0600 for each file in it.
    EXPECT_EQ(TestSupport::posixMode(service.storeFolder()), 0700);
    const QStringList files = QDir(service.storeFolder()).entryList(QDir::Files);
    // Without this check an empty folder would let the loop below pass without testing a file.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files)
        EXPECT_EQ(TestSupport::posixMode(service.storeFolder() + u'/' + file), 0600);
    EXPECT_TRUE(ingest.requests().isEmpty());

    // A second client on the same service stands for the next launch. It counts two events before
    // capturing any, so they were read from disk.
    auto again = makeClient(service);
    EXPECT_EQ(again->queuedCount(), 2);
    QSignalSpy uploaded(again.get(), &ProductAnalyticsClient::uploaded);
    again->flush();
    ASSERT_TRUE(uploaded.wait(TestSupport::stateDeadline));
    ASSERT_EQ(ingest.events().size(), 2);
    // The crop event was captured second and arrives second, so the stored queue keeps its order.
    EXPECT_EQ(ingest.events()[1].value(QLatin1String("properties"))[QLatin1String("tool_name")].toString(),
              QStringLiteral("crop"));
}

TEST_F(ProductAnalyticsClientTest, AnEventLeavesTheQueueOnlyAfterASuccessAnswer) {
    // Answers the first request with 503 and the retry with 200. It is declared before the client
    // and so outlives it.
    FakeIngest failingFirst({503, 200});
    auto client = makeClient(trustedService(failingFirst));
    // Both spies are set before the flush, because the retry starts without another call from the
    // test.
    QSignalSpy failed(client.get(), &ProductAnalyticsClient::uploadFailed);
    QSignalSpy uploaded(client.get(), &ProductAnalyticsClient::uploaded);
    client->capture(QStringLiteral("export:image_end"), {{QStringLiteral("png_bytes"), 1234}});
    client->flush();
    ASSERT_TRUE(failed.wait(TestSupport::stateDeadline));
    EXPECT_EQ(client->queuedCount(), 1);
    EXPECT_EQ(failingFirst.requests().size(), 1);
    // The retry comes by itself after the back-off delay.
    ASSERT_TRUE(uploaded.wait(TestSupport::stateDeadline));
    EXPECT_EQ(client->queuedCount(), 0);
    // One capture gives two received events, since the server also records the request it answers
    // with 503. They are equal in full, so the retry keeps the same $insert_id and the receiver
    // can recognise the repeat.
    ASSERT_EQ(failingFirst.events().size(), 2);
    EXPECT_EQ(failingFirst.events()[0], failingFirst.events()[1]);
}

TEST_F(ProductAnalyticsClientTest, ARedirectIsAFailureAndIsNotFollowed) {
    // A 307 asks for the same POST to be repeated elsewhere. The plan holds one status and later
    // requests would get 200, so a followed redirect back to this server would show up as a second
    // request.
    FakeIngest redirecting({307});
    auto client = makeClient(trustedService(redirecting));
    QSignalSpy failed(client.get(), &ProductAnalyticsClient::uploadFailed);
    client->capture(QStringLiteral("editor:window_view"), {});
    client->flush();
    ASSERT_TRUE(failed.wait(TestSupport::stateDeadline));
    EXPECT_EQ(redirecting.requests().size(), 1);
    EXPECT_EQ(redirecting.requests()[0].path, "/batch/");
    EXPECT_EQ(client->queuedCount(), 1);
    client->close();
}

struct PeerRow {
    std::string name;
    QString host;
    bool trustsTestCertificate;
};

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test;
// TestWithParam would bring in that base a second time.
class RefusedPeers : public ProductAnalyticsClientTest, public testing::WithParamInterface<PeerRow> {};

TEST_P(RefusedPeers, GetNoEventsAndTheQueueKeepsThem) {
    // The untrusting service leaves tls unset, so the client falls back on system settings in
    // which the test certificate is unknown.
    AnalyticsService service = GetParam().trustsTestCertificate
                                   ? trustedService(ingest)
                                   : AnalyticsService{testKey(), ingest.endpoint(), std::nullopt};
    // Only the host changes and the port stays, so localhost still reaches this server.
    service.endpoint.setHost(GetParam().host);
    auto client = makeClient(service);
    QSignalSpy failed(client.get(), &ProductAnalyticsClient::uploadFailed);
    client->capture(QStringLiteral("editor:window_view"), {});
    client->flush();
    ASSERT_TRUE(failed.wait(TestSupport::stateDeadline));
    // Shows that the client got as far as the handshake and refused there, rather than failing to
    // connect. Retries may add more handshakes, hence the lower bound.
    EXPECT_GE(ingest.handshakes(), 1);
    EXPECT_TRUE(ingest.requests().isEmpty());
    EXPECT_EQ(client->queuedCount(), 1);
    client->close();
}

// Each row breaks one half of the peer check: the first has the right address with an unknown
// issuer, the second a known issuer with the wrong name.
INSTANTIATE_TEST_SUITE_P(Rows, RefusedPeers,
                         testing::Values(PeerRow{"UntrustedCertificate", QStringLiteral("127.0.0.1"), false},
                                         // The certificate names 127.0.0.1 only.
                                         PeerRow{"OtherHostName", QStringLiteral("localhost"), true}),
                         TestSupport::RowName());

TEST_F(ProductAnalyticsClientTest, AMalformedKeyIsNeverUsedAsAFolder) {
    // Taken before the client exists, to be compared at the end. Joined to the data directory and
    // normalised, this key would lead to an entry named escape, which the second listing would
    // show.
    const QStringList before = QDir(AppPaths::dataDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ProductAnalyticsClient client(
        {AnalyticsService{QStringLiteral("phc_../../escape"), ingest.endpoint(), std::nullopt}, {}});
    EXPECT_THROW(client.setup(), LabError);
    // After the failed setup the client can still be called, and capture does nothing.
    client.capture(QStringLiteral("editor:window_view"), {});
    EXPECT_EQ(client.queuedCount(), 0);
    EXPECT_EQ(QDir(AppPaths::dataDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

TEST_F(ProductAnalyticsClientTest, OptingOutStopsCapturing) {
    auto client = makeClient(trustedService(ingest));
    client->capture(QStringLiteral("editor:window_view"), {});
    client->optOut();
    client->capture(QStringLiteral("editor:window_view"), {});
    client->flush();
    // Read straight after the flush, with no wait for an answer, so zero covers the event captured
    // before the opt-out as well as the one after it.
    EXPECT_EQ(client->queuedCount(), 0);
}

// Puts the whole Analytics layer on a throwaway settings suite, a clock set by hand and the local
// server. Members are initialised in declaration order, so the server, the suite and the clock
// must stay above analytics, which uses them.
class AnalyticsThroughClient : public testing::Test {
protected:
    AnalyticsThroughClient()
        : suiteName(freshAnalyticsSuiteName()), defaults(DefaultsStore::suite(suiteName)),
          analytics(
              defaults, [this] { return now; }, {}, trustedService(ingest)) {}
    ~AnalyticsThroughClient() override {
        DefaultsStore::removeSuite(suiteName);
        QDir(trustedService(ingest).storeFolder()).removeRecursively();
    }

    FakeIngest ingest;
    const QString suiteName;
    const std::shared_ptr<DefaultsStore> defaults;
    // In seconds. The clock function reads this member at each call, so a test moves time by
    // changing it.
    double now = 100;
    Analytics analytics;
};

TEST_F(AnalyticsThroughClient, FlushedEventsCarryTheContextAndOnlyAllowedKeys) {
    analytics.start();
    analytics.setEnabled(true);
    ASSERT_TRUE(analytics.enabled());
    const QUuid id = QUuid::createUuid();
    // The id ties this start to its finish. The clock moves from 100 to 101.5 in between, which
    // gives the 1500 ms checked below.
    analytics.startOperation(AnalyticsEvent::exportStart, id,
                             {{AnalyticsField::destination, QStringLiteral("memory")}});
    now += 1.5;
    analytics.finishOperation(AnalyticsEvent::exportEnd, id, {{AnalyticsField::bytes, 4096}});
    analytics.track(AnalyticsEvent::settings);
    analytics.flush();
    // The test asks for only the last three; the first three come from starting and enabling
    // analytics. The list is in order of arrival.
    const QStringList expected{QStringLiteral("app:analytics_start"), QStringLiteral("app:launch_start"),
                               QStringLiteral("app:session_start"),   QStringLiteral("export:image_start"),
                               QStringLiteral("export:image_end"),    QStringLiteral("settings:page_view")};
    // Waits for at least the expected number, so a surplus event that has arrived fails the
    // comparison of names instead of the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ingest.events().size() >= expected.size(); }, TestSupport::stateDeadline));
    QStringList names;
    for (const QJsonObject& event : ingest.events()) {
        names.append(event.value(QLatin1String("event")).toString());
        const QJsonObject properties = event.value(QLatin1String("properties")).toObject();
        SCOPED_TRACE(names.last().toStdString());
        for (const QString& key : AnalyticsPrivacy::contextKeys())
            EXPECT_TRUE(properties.contains(key)) << key.toStdString();
        for (const QString& key : properties.keys()) {
            EXPECT_TRUE(AnalyticsPrivacy::allowedKeys().contains(key)) << key.toStdString();
        }
        EXPECT_TRUE(properties.contains(QLatin1String("distinct_id")));
        EXPECT_TRUE(properties.contains(QLatin1String("$insert_id")));
    }
    EXPECT_EQ(names, expected);
    // Index 4 is export:image_end. Its destination was given only at the start of the operation,
    // so the finish event carries the start's properties too.
    const QJsonObject end = ingest.events()[4].value(QLatin1String("properties")).toObject();
    EXPECT_EQ(end.value(QLatin1String("duration_ms")).toDouble(), 1500.0);
    EXPECT_EQ(end.value(QLatin1String("export_destination")).toString(), QStringLiteral("memory"));
    EXPECT_EQ(end.value(QLatin1String("png_bytes")).toInt(), 4096);
}

TEST_F(AnalyticsThroughClient, WithdrawingConsentRemovesTheQueueAndTheFirstSeenKeys) {
    analytics.start();
    analytics.setEnabled(true);
    analytics.track(AnalyticsEvent::settings);
    const QString store = trustedService(ingest).storeFolder();
    // No flush has run, so tracking an event already writes the queue to disk; without this check
    // the removal below could pass on a folder that never existed.
    ASSERT_TRUE(QFileInfo::exists(store + QStringLiteral("/queue.json")));
    ASSERT_TRUE(defaults->string(QStringLiteral("analyticsFirstSeen")).has_value());
    analytics.setEnabled(false);
    EXPECT_FALSE(QFileInfo::exists(store));
    EXPECT_FALSE(defaults->hasStoredValue(QStringLiteral("analyticsFirstSeen")));
    EXPECT_FALSE(defaults->hasStoredValue(QStringLiteral("analyticsBuild")));
    // The marker of an owed purge is gone as well, so no removal is left over for a later start.
    EXPECT_FALSE(defaults->hasStoredValue(QStringLiteral("analyticsPurgePending")));
    // The refusal itself stays stored as false, which differs from having no answer at all.
    EXPECT_EQ(defaults->boolean(Analytics::enabledKey), false);
    analytics.track(AnalyticsEvent::settings);
    analytics.flush();
    EXPECT_FALSE(QFileInfo::exists(store));
    EXPECT_TRUE(ingest.requests().isEmpty());
}

TEST_F(AnalyticsThroughClient, AStartAfterARefusalRemovesALeftQueueButAStartBeforeAnyAnswerDoesNot) {
    const QString store = trustedService(ingest).storeFolder();
    // The bare folder stands for a queue left by an earlier run. With no stored answer the first
    // start must keep it, because nobody has refused yet.
    AppPaths::ensurePrivateDirectory(store);
    analytics.start();
    EXPECT_TRUE(QFileInfo::exists(store));

    defaults->set(Analytics::enabledKey, false);
    // A second object on the same settings plays the next launch, this time with a stored refusal.
    Analytics afterRefusal(
        defaults, [this] { return now; }, {}, trustedService(ingest));
    afterRefusal.start();
    EXPECT_FALSE(QFileInfo::exists(store));
}

TEST_F(AnalyticsThroughClient, AnOwedPurgeRunsBeforeEnablingSoOldEventsNeverArrive) {
    const QString store = trustedService(ingest).storeFolder();
    AppPaths::ensurePrivateDirectory(store);
    // Written by hand in the layout of the client's queue file, with an event and an identity that
    // this test never produces itself, so any trace of them at the server must come from the old
    // queue.
    const QJsonObject left{
        {QStringLiteral("distinct_id"), QStringLiteral("OLD")},
        {QStringLiteral("events"),
         QJsonArray{QJsonObject{{QStringLiteral("event"), QStringLiteral("editor:window_view")},
                                {QStringLiteral("properties"), QJsonObject{{QStringLiteral("$insert_id"), 1}}}}}}};
    QFile queue(store + QStringLiteral("/queue.json"));
    ASSERT_TRUE(queue.open(QIODevice::WriteOnly));
    queue.write(QJsonDocument(left).toJson());
    queue.close();
    // Says that an earlier run still owes the removal. It must happen before a client opens the
    // folder, or the old event would be loaded and sent.
    defaults->set(QStringLiteral("analyticsPurgePending"), true);
    analytics.start();
    analytics.setEnabled(true);
    ASSERT_TRUE(analytics.enabled());
    EXPECT_FALSE(defaults->hasStoredValue(QStringLiteral("analyticsPurgePending")));
    analytics.flush();
    // Enabling produces events of its own, so the loop below has something to inspect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ingest.events().size() >= 2; }, TestSupport::stateDeadline));
    for (const QJsonObject& event : ingest.events()) {
        EXPECT_NE(event.value(QLatin1String("event")).toString(), QStringLiteral("editor:window_view"));
        EXPECT_NE(event.value(QLatin1String("properties"))[QLatin1String("distinct_id")].toString(),
                  QStringLiteral("OLD"));
    }
}

TEST(AnalyticsWithoutService, KeepsTheAnswerButSendsNothing) {
    const QString suiteName = freshAnalyticsSuiteName();
    const auto defaults = DefaultsStore::suite(suiteName);
    const QStringList before = QDir(AppPaths::dataDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    Analytics analytics(
        defaults, [] { return 1.0; }, {}, AnalyticsService{});
    analytics.start();
    analytics.setEnabled(true);
    analytics.track(AnalyticsEvent::settings);
    analytics.flush();
    // The stored answer and the working state differ here: consent is kept as true, yet analytics
    // reports itself off because the default service has no key or endpoint.
    EXPECT_FALSE(analytics.enabled());
    EXPECT_EQ(defaults->boolean(Analytics::enabledKey), true);
    EXPECT_FALSE(defaults->hasStoredValue(QStringLiteral("analyticsFirstSeen")));
    EXPECT_EQ(QDir(AppPaths::dataDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    DefaultsStore::removeSuite(suiteName);
}

} // namespace

namespace {

TEST(AnalyticsValidation, SendsTheSyntheticExportAndPrintsItsTwoLines) {
    FakeIngest ingest;
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Capture has to begin before the run, since both lines are printed while it is under way.
    testing::internal::CaptureStdout();
    TestSupport::awaitTask(
        Analytics::runValidation(image, trustedService(ingest), std::chrono::milliseconds(TestSupport::stateDeadline)));
    const QStringList lines =
        QString::fromStdString(testing::internal::GetCapturedStdout()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    ASSERT_TRUE(lines[0].startsWith(QStringLiteral("ANALYTICS_VALIDATION_ID=")));
    const QString id = lines[0].mid(QStringLiteral("ANALYTICS_VALIDATION_ID=").size());
    // QUuid::fromString gives a null id for text it cannot parse, so this rejects a malformed id.
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_EQ(lines[1],
              QStringLiteral("ANALYTICS_FLUSH_REQUESTED — verify ingestion in PostHog; flush alone is not proof"));
    // Searches the received events again at each call, so the wait below can poll it; an empty
    // object means the event has not arrived yet.
    const auto validation = [&] {
        for (const QJsonObject& event : ingest.events())
            if (event.value(QStringLiteral("event")).toString() == QStringLiteral("analytics:validation_end"))
                return event;
        return QJsonObject();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !validation().isEmpty(); }, TestSupport::stateDeadline));
    const QJsonObject properties = validation().value(QStringLiteral("properties")).toObject();
    // The printed id is the one inside the event, so a person can find this run by it.
    EXPECT_EQ(properties.value(QStringLiteral("validation_id")).toString(), id);
    EXPECT_EQ(properties.value(QStringLiteral("operation_outcome")).toString(), QStringLiteral("synthetic_export"));
    EXPECT_EQ(properties.value(QStringLiteral("environment")).toString(), QStringLiteral("validation"));
}

// Passes the refusal out through a reference, which must stay valid until the coroutine ends.
// Catching the error inside lets the caller start the task without awaiting it.
QCoro::Task<> refusedValidation(std::optional<QString>& refusal) {
    try {
        co_await Analytics::runValidation(QImage(), AnalyticsService{}, std::chrono::milliseconds(0));
    } catch (const LabError& error) {
        refusal = error.message();
    }
}

TEST(AnalyticsValidation, WithoutAUsableServiceNothingRuns) {
    // Clears what an earlier validation run may have stored, so the last check sees only this run.
    DefaultsStore::removeSuite(QStringLiteral("local.vantrel.analytics.validation"));
    testing::internal::CaptureStdout();
    // The refusal comes before the run's first wait, so the task ends at once.
    std::optional<QString> refusal;
    refusedValidation(refusal);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, QStringLiteral("This build of Vantrel has no analytics service configured, so no validation "
                                       "events can be sent."));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string());
    // Reads the settings from their file to show that the refused run did not leave analytics
    // switched on.
    EXPECT_FALSE(
        DefaultsStore::fromFile(QStringLiteral("local.vantrel.analytics.validation"))->boolean(Analytics::enabledKey));
}

} // namespace
