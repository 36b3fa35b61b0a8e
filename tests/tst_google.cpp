// Search Console: the addresses Google is reached at, the property that covers a website, the
// whole sign-in through a scripted browser against a loopback imitation of Google, tokens that
// live only in their store, refresh after a 401, revocation, the service account's assertion,
// and the inspection queue within the day's quota.
#include "ExitStatus.h"
#include "GoogleAccount.h"
#include "GoogleCommand.h"
#include "GoogleEndpoints.h"
#include "GoogleImitation.h"
#include "GoogleRecords.h"
#include "HistoryDatabase.h"
#include "PageLedger.h"
#include "PageList.h"
#include "ProfileStore.h"
#include "RunLock.h"
#include "SearchConsole.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "SiteFarm.h"
#include "SqliteStatement.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
Q_DECLARE_METATYPE(SiteFarm::Answer)

namespace {

struct CommandRun
{
    int status = -1;
    QString out;
    QString err;
};

// Every file under a directory, read whole.
QByteArray everythingUnder(const QString& directory)
{
    QByteArray all;
    QDirIterator files(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        all += TestData::readFile(files.next());
    return all;
}

} // namespace

class TestGoogle : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempSettings> m_temp;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<SiteFarm> m_farm;
    std::unique_ptr<GoogleImitation> m_google;
    QNetworkAccessManager m_browser;
    QString m_website;
    std::function<void(const QUrl&)> m_otherBrowser; // another browser than the one that follows Google

    QString file(const QString& name) const { return QDir(m_temp->directory()).filePath(name); }

    CommandRun google(GoogleCommand::Action action, const QString& option = {}, int limit = -1)
    {
        GoogleCommand::Options options;
        options.action = action;
        options.profileTitle = u"Shop"_s;
        if (option.endsWith(u"client.json"_s))
            options.clientFile = option;
        else
            options.serviceAccountFile = option;
        options.limit = limit;
        options.historyFile = file(u"home/history.db"_s);
        options.runLockFile = file(u"home/orvanta.lock"_s);
        options.secretsDirectory = file(u"config"_s);
        // The person at the browser: opens the address and follows Google's redirect home.
        options.openBrowser = [this](const QUrl& address) {
            QNetworkRequest request(address);
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::NoLessSafeRedirectPolicy);
            QNetworkReply* reply = m_browser.get(request);
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        };
        if (m_otherBrowser)
            options.openBrowser = m_otherBrowser;
        options.patience =
            m_otherBrowser ? std::chrono::milliseconds(1500) : std::chrono::milliseconds(20000);
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        const int status = GoogleCommand::run(options, *m_settings, out, err);
        return {status, QString::fromUtf8(out.data()), QString::fromUtf8(err.data())};
    }

    // The pages, at these paths of the website, as announced to an IndexNow engine long ago.
    void announce(const QStringList& paths)
    {
        QString error;
        const auto database =
            HistoryDatabase::open(file(u"home/history.db"_s), HistoryDatabase::Mode::OpenOrCreate, error);
        QVERIFY2(database, qPrintable(error));
        PageList pages;
        for (const QString& path : paths)
            pages.add((m_website.chopped(1) + path).toUtf8(), PageList::unknownTime);
        QList<qsizetype> all(pages.size());
        std::iota(all.begin(), all.end(), 0);
        std::vector<qint64> ids(size_t(pages.size()), 0);
        PageLedger ledger(*database);
        QVERIFY(database->begin() && ledger.addPages(pages, all, ids) &&
                ledger.recordSent(u"https://api.indexnow.org/indexnow"_s, pages, all, ids, 1000) &&
                database->commit());
    }

private slots:
    void initTestCase() { qputenv("ORVANTA_SECRET_STORE", "file"); }

    void init()
    {
        m_temp = std::make_unique<TempSettings>();
        m_settings = std::make_unique<SettingsStore>();
        m_farm = std::make_unique<SiteFarm>();
        QVERIFY(m_farm->listen());
        m_google = std::make_unique<GoogleImitation>(*m_farm);
        m_google->setEnvironment();
        m_website = m_farm->url(u"/"_s);
        TestData::storeCompleteProfile(*m_settings, 1, u"Shop"_s);
        ProfileStore store(*m_settings);
        Profile profile = store.read(1);
        profile.value(ProfileField::Url) = m_website;
        QVERIFY(store.save(1, profile));
        TestData::writeFile(file(u"client.json"_s), m_google->clientFile());
        TestData::writeFile(file(u"service.json"_s), m_google->serviceAccountFile());
    }

    void endpoints_takeOnlySafeAddresses_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("taken");
        QTest::newRow("loopback http") << u"http://127.0.0.1:8080/token"_s << true;
        QTest::newRow("localhost http") << u"http://localhost:8080/token"_s << true;
        QTest::newRow("https anywhere") << u"https://oauth2.example.net/token"_s << true;
        QTest::newRow("http elsewhere") << u"http://oauth2.example.net/token"_s << false;
        QTest::newRow("user info") << u"https://me@oauth2.example.net/token"_s << false;
        QTest::newRow("other scheme") << u"ftp://127.0.0.1/token"_s << false;
    }

    void endpoints_takeOnlySafeAddresses()
    {
        QFETCH(QString, value);
        QFETCH(bool, taken);
        qputenv("ORVANTA_GOOGLE_TOKEN_URL", value.toUtf8());
        QString error;
        const GoogleEndpoints endpoints = GoogleEndpoints::fromEnvironment(error);
        QCOMPARE(endpoints.token == QUrl(value), taken);
        QCOMPARE(error.contains(u"ORVANTA_GOOGLE_TOKEN_URL"_s), !taken);
        // Both parts of a sitemap's address are escaped whole, one path segment each.
        if (taken)
            QCOMPARE(
                endpoints.sitemap(u"sc-domain:example.com"_s, u"https://example.com/a b.xml"_s).toEncoded(),
                m_farm
                    ->url(u"/google/webmasters/v3/sites/sc-domain%3Aexample.com/sitemaps/"
                          u"https%3A%2F%2Fexample.com%2Fa%20b.xml"_s)
                    .toUtf8());
    }

    void searchConsoleAddress_isKnownWhateverItsSpelling_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("isSearchConsole");
        QTest::newRow("Search Console") << u"https://searchconsole.googleapis.com/"_s << true;
        QTest::newRow("in capitals") << u"HTTPS://SearchConsole.GoogleAPIs.COM/"_s << true;
        QTest::newRow("webmasters") << u"https://www.googleapis.com/webmasters/v3/"_s << true;
        QTest::newRow("another Google API") << u"https://www.googleapis.com/indexing/v3/"_s << false;
        QTest::newRow("plain http") << u"http://searchconsole.googleapis.com/"_s << false;
        QTest::newRow("named in the path") << u"https://example.com/googleapis/"_s << false;
        QTest::newRow("escaped dot") << u"https://searchconsole.googleapis%2Ecom/"_s << true;
        QTest::newRow("escaped letter") << u"https://searchconsole.%67oogleapis.com/"_s << true;
        QTest::newRow("full-width letter") << u"https://searchconsole.\uFF47oogleapis.com/"_s << true;
        QTest::newRow("an ordinary site") << u"http://127.0.0.1:8080/directory/7/add-url.cgi"_s << false;
    }

    void searchConsoleAddress_isKnownWhateverItsSpelling()
    {
        QFETCH(QString, action);
        QFETCH(bool, isSearchConsole);
        QCOMPARE(GoogleEndpoints::isSearchConsole(action), isSearchConsole);
    }

    void property_coversTheWebsite_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("properties");
        QTest::addColumn<QString>("matched");
        const QStringList both{u"https://example.com/"_s, u"sc-domain:example.com"_s};
        QTest::newRow("prefix before domain")
            << u"https://example.com"_s << both << u"https://example.com/"_s;
        QTest::newRow("www through the domain")
            << u"https://www.example.com/shop/"_s << both << u"sc-domain:example.com"_s;
        QTest::newRow("longest prefix")
            << u"https://example.com/shop/boots"_s
            << QStringList{u"https://example.com/"_s, u"https://example.com/shop/"_s}
            << u"https://example.com/shop/"_s;
        QTest::newRow("scheme differs")
            << u"http://example.com/"_s << QStringList{u"https://example.com/"_s} << QString();
        QTest::newRow("case and port") << u"HTTPS://Example.COM:443/"_s
                                       << QStringList{u"https://example.com/"_s} << u"https://example.com/"_s;
        QTest::newRow("not a suffix domain")
            << u"https://badexample.com/"_s << QStringList{u"sc-domain:example.com"_s} << QString();
        QTest::newRow("international")
            << u"https://www.b\u00fccher.example/"_s << QStringList{u"sc-domain:xn--bcher-kva.example"_s}
            << u"sc-domain:xn--bcher-kva.example"_s;
        QTest::newRow("unverified") << u"https://example.com/"_s
                                    << QStringList{u"https://example.com/|siteUnverifiedUser"_s} << QString();
    }

    void property_coversTheWebsite()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, properties);
        QFETCH(QString, matched);
        QList<GoogleProperty> entries;
        for (const QString& property : properties)
            entries.append({property.section(u'|', 0, 0), property.section(u'|', 1).isEmpty()
                                                              ? u"siteOwner"_s
                                                              : property.section(u'|', 1)});
        QCOMPARE(GoogleProperty::match(address, entries), matched);
    }

    void clientFile_isTheDesktopKind_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("web client") << QByteArray(R"({"web":{"client_id":"x"}})") << u"Desktop app"_s;
        QTest::newRow("service key") << QByteArray(R"({"type":"service_account"})") << u"--service-account"_s;
        QTest::newRow("not JSON") << QByteArray("client_id=x") << u"not the JSON file"_s;
        QTest::newRow("no id") << QByteArray(R"({"installed":{"client_secret":"s"}})") << u"client_id"_s;
    }

    void clientFile_isTheDesktopKind()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        TestData::writeFile(file(u"client.json"_s), json);
        const CommandRun run = google(GoogleCommand::Action::Login, file(u"client.json"_s));
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QVERIFY(m_farm->requests().isEmpty());
    }

    void signIn_inTheBrowser_tokensStayInTheirStore()
    {
        m_google->addProperty(u"sc-domain:example.org"_s);
        m_google->addProperty(m_website);
        CommandRun run = google(GoogleCommand::Action::Login, file(u"client.json"_s));
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(u"Search Console property: %1"_s.arg(m_website)), qPrintable(run.out));
        QVERIFY(run.out.contains(u"readable only by you"_s));
        QCOMPARE(ProfileStore(*m_settings).read(1).googleProperty, m_website);
        // The browser was sent a challenge and a loopback redirect, never the verifier.
        const QByteArray authorization = m_farm->requests().first();
        QVERIFY(authorization.contains("code_challenge_method=S256"));
        QVERIFY2(authorization.contains("&redirect_uri=http://127.0.0.1:"), authorization.constData());
        QVERIFY(!authorization.contains("code_verifier"));

        // Status read back; an expired token is refreshed once, without a new sign-in.
        m_google->expireAccessTokens();
        run = google(GoogleCommand::Action::Status);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(u"none submitted yet"_s), qPrintable(run.out));

        const QFile secrets(file(u"config/secrets.json"_s));
        QCOMPARE(secrets.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QVERIFY(m_google->issuedTokens().size() >= 3); // access, refresh, access again
        const QByteArray stored =
            QByteArray::fromBase64(QJsonDocument::fromJson(TestData::readFile(secrets.fileName()))
                                       .object()
                                       .value(u"google:Shop"_s)
                                       .toString()
                                       .toLatin1());
        QByteArray elsewhere = everythingUnder(m_temp->directory());
        elsewhere.replace(TestData::readFile(secrets.fileName()), "");
        for (const QByteArray& token : m_google->issuedTokens()) {
            QVERIFY(!elsewhere.contains(token));
            QVERIFY(!run.out.toUtf8().contains(token) && !run.err.toUtf8().contains(token));
        }
        QVERIFY(stored.contains(m_google->issuedTokens().at(1))); // the refresh token

        run = google(GoogleCommand::Action::Logout);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(m_google->revocations(), 1);
        QVERIFY(!TestData::readFile(secrets.fileName()).contains("google:Shop"));
        run = google(GoogleCommand::Action::Status);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(u"Nobody is signed in to Google"_s), qPrintable(run.err));
    }

    void signIn_takesOnlyItsOwnState()
    {
        // A page that sends the browser to Orvanta's loopback address with a code and a state of
        // its own (a cross-site request) signs nobody in: the code is never exchanged.
        m_otherBrowser = [this](const QUrl& address) {
            const QUrlQuery asked(address);
            QUrl forged(asked.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
            forged.setQuery(u"code=4%2F0Abforged&state="_s + asked.queryItemValue(u"state"_s) + u"x"_s);
            QNetworkReply* reply = m_browser.get(QNetworkRequest(forged));
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        };
        const CommandRun run = google(GoogleCommand::Action::Login, file(u"client.json"_s));
        m_otherBrowser = nullptr;
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(u"in time"_s), qPrintable(run.err));
        QVERIFY(
            std::none_of(m_farm->requests().cbegin(), m_farm->requests().cend(),
                         [](const QByteArray& request) { return request.startsWith("POST /google/token"); }));
        QVERIFY(!QFile::exists(file(u"config/secrets.json"_s)));
    }

    void serviceAccount_signsItsAssertion()
    {
        m_google->addProperty(u"https://elsewhere.example/"_s);
        CommandRun run = google(GoogleCommand::Action::Login, file(u"service.json"_s));
        // Signed in, but no property covers the website: Google's list is named.
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(u"it has: https://elsewhere.example/"_s), qPrintable(run.err));
        m_google->addProperty(m_website);
        run = google(GoogleCommand::Action::Login, file(u"service.json"_s));
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(run.out.contains(GoogleImitation::serviceAccountEmail));
        // Only the path is kept; the key itself is in no file of the program's.
        QCOMPARE(ProfileStore(*m_settings).read(1).googleServiceAccount, file(u"service.json"_s));
        QVERIFY(!TestData::readFile(m_temp->file()).contains("PRIVATE KEY"));

        TestData::writeFile(file(u"service.json"_s),
                            "{\"type\":\"service_account\",\"client_email\":\"a@b\","
                            "\"private_key\":\"-----BEGIN PRIVATE KEY-----\\nAAAA\"}");
        run = google(GoogleCommand::Action::Status);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(u"cannot be read: it is damaged"_s), qPrintable(run.err));
        // Nothing to revoke: signing out only forgets the key's path.
        run = google(GoogleCommand::Action::Logout);
        QVERIFY2(run.status == 0 && run.out.contains(u"no longer uses a service account"_s),
                 qPrintable(run.err));
        QVERIFY(ProfileStore(*m_settings).read(1).googleServiceAccount.isEmpty());
    }

    void signIn_endsAtOnceWithWhatGoogleSent_data()
    {
        QTest::addColumn<SiteFarm::Answer>("token"); // the token endpoint's answer to the code
        QTest::addColumn<QString>("error");
        using Answer = SiteFarm::Answer;
        QTest::newRow("an answer past every bound")
            << Answer(200, QByteArray(8 * 1024 * 1024, ' ') + "{}")
            << u"Google's token service gave no usable answer: The answer is longer than 4194304 bytes."_s;
        QTest::newRow("not JSON") << Answer(200, "<html>Sign-in</html>", "text/html")
                                  << u"answered without a token (it said \"<html>Sign-in</html>\")"_s;
        QTest::newRow("no token in it")
            << Answer(200, R"({"token_type":"Bearer"})") << u"answered without a token (it said"_s;
        QTest::newRow("refused") << Answer(400,
                                           R"({"error":"invalid_grant","error_description":"Bad code."})")
                                 << u"Google refused the sign-in: Bad code."_s;
        QTest::newRow("lines of its own in its words")
            << Answer(400, "{\"error_description\":\"x\\nOK      Google Search Console: faked\"}")
            << u"Google refused the sign-in: x\\x0AOK      Google Search Console: faked."_s;
        QTest::newRow("sent on to another host")
            << Answer(307, {}, "text/html", "Location: http://localhost:PORT/google/token\r\n")
            << u"Redirected to another host (localhost); the credentials the request carries are not sent there"_s;
    }

    void signIn_endsAtOnceWithWhatGoogleSent()
    {
        QFETCH(SiteFarm::Answer, token);
        QFETCH(QString, error);
        token.headers.replace("PORT", QByteArray::number(m_farm->port()));
        int exchanges = 0;
        m_farm->handle(u"/google/token"_s, [&](const SiteFarm::Request& request) {
            ++exchanges;
            return request.host() == "localhost" ? SiteFarm::Answer(500) : token;
        });
        const CommandRun run = google(GoogleCommand::Action::Login, file(u"client.json"_s));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(error) && !run.err.contains(u"in time"_s), qPrintable(run.err));
        QCOMPARE(exchanges, 1); // the code and the secret went to Google's address alone
        QVERIFY(!QFile::exists(file(u"config/secrets.json"_s)));
    }

    void signOut_winsOverATokenRefreshedMeanwhile()
    {
        m_google->addProperty(m_website);
        QVERIFY(google(GoogleCommand::Action::Login, file(u"client.json"_s)).status == 0);
        m_google->expireAccessTokens();
        // Another command refreshes its token; Google answers it after the sign-out has begun.
        QNetworkAccessManager network;
        QString error;
        SecretStore secrets(file(u"config"_s));
        GoogleAccount other(network, GoogleEndpoints::fromEnvironment(error), secrets, u"Shop"_s, {});
        other.load([&error](const QString& why) { error = why; });
        QVERIFY(error.isEmpty() && other.isSignedIn());
        m_farm->handle(u"/google/token"_s, [](const SiteFarm::Request&) {
            return SiteFarm::Answer(200, R"({"access_token":"ya29.late","expires_in":3599})");
        });
        bool refreshed = false;
        other.forgetAccessToken();
        other.withToken(
            [&](const QString& token, const QString&, bool) { refreshed = token == u"ya29.late"_s; });
        QCOMPARE(google(GoogleCommand::Action::Logout).status, 0);
        QTRY_VERIFY(refreshed);
        QVERIFY(!TestData::readFile(file(u"config/secrets.json"_s)).contains("google:Shop"));
        QCOMPARE(google(GoogleCommand::Action::Status).status, 2);
    }

    void secrets_aDamagedOrForeignStoreIsSaidAndKept()
    {
        {
            // A session bus that takes the connection and never answers is not waited for.
            QLocalServer silentBus;
            QVERIFY(silentBus.listen(file(u"bus"_s)));
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(file(u"bus"_s)));
            qunsetenv("ORVANTA_SECRET_STORE");
            SecretStore unanswered(file(u"config"_s));
            qputenv("ORVANTA_SECRET_STORE", "file");
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            QCOMPARE(unanswered.where(), SecretStore::Where::File);
            QVERIFY(unanswered.takeNotice().startsWith(u"The session bus gave no answer within 3 seconds"_s));
        }
        m_google->addProperty(m_website);
        const QString stored = file(u"config/secrets.json"_s);
        TestData::writeFile(stored, "{\"google:Blog\": \"eyJ"); // another profile's sign-in, cut short
        CommandRun run = google(GoogleCommand::Action::Status);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(u"is damaged"_s) && !run.err.contains(u"Nobody is signed in"_s),
                 qPrintable(run.err));
        run = google(GoogleCommand::Action::Login, file(u"client.json"_s));
        QVERIFY2(run.status == 0 && run.err.contains(u"it is kept as %1.bak"_s.arg(stored)),
                 qPrintable(run.err));
        QCOMPARE(TestData::readFile(stored + u".bak"_s), QByteArray("{\"google:Blog\": \"eyJ"));

        // A link in its place is not followed: the file it names is neither read nor written.
        QVERIFY(QFile::remove(stored));
        TestData::writeFile(file(u"elsewhere.json"_s), "{}");
        QVERIFY(QFile::link(file(u"elsewhere.json"_s), stored));
        run = google(GoogleCommand::Action::Login, file(u"client.json"_s));
        QVERIFY(run.status != 0 && run.err.contains(u"is a symbolic link, which Orvanta does not follow"_s));
        QCOMPARE(TestData::readFile(file(u"elsewhere.json"_s)), QByteArray("{}"));
    }

    void serviceAccount_aKeyThatCannotSignChangesNothing_data()
    {
        QTest::addColumn<QString>("key"); // the private key in the file, or FIFO for a named pipe
        QTest::addColumn<QString>("error");
        const auto generated = [](int type, int bits) {
            EVP_PKEY* key = type == EVP_PKEY_RSA ? EVP_RSA_gen(unsigned(bits))
                                                 : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
            BIO* bio = BIO_new(BIO_s_mem());
            PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
            char* data = nullptr;
            const QString pem = QString::fromLatin1(data, BIO_get_mem_data(bio, &data));
            BIO_free(bio);
            EVP_PKEY_free(key);
            return pem;
        };
        QTest::newRow("damaged") << u"-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"_s
                                 << u"cannot be read: it is damaged"_s;
        QTest::newRow("an EC key") << generated(EVP_PKEY_EC, 0) << u"is not an RSA key"_s;
        QTest::newRow("a short RSA key") << generated(EVP_PKEY_RSA, 1024) << u"an RSA key of 1024 bits"_s;
        QTest::newRow("a named pipe") << u"FIFO"_s << u"is not a regular file"_s;
        // Tried with its own key, never with the person's sign-in the store holds.
        QTest::newRow("a key Google does not know")
            << generated(EVP_PKEY_RSA, 2048) << u"Google no longer accepts this sign-in"_s;
        QTest::newRow("no property covers the website") << QString() << u"None of the account's"_s;
    }

    void serviceAccount_aKeyThatCannotSignChangesNothing()
    {
        QFETCH(QString, key);
        QFETCH(QString, error);
        m_google->addProperty(m_website);
        QVERIFY(google(GoogleCommand::Action::Login, file(u"client.json"_s)).status == 0);
        const QByteArray signedIn = TestData::readFile(file(u"config/secrets.json"_s));
        const QString path = file(u"new-key.json"_s);
        if (key == u"FIFO"_s) {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (key.isEmpty()) { // a working key, for an account that sees other properties
            TestData::writeFile(path, m_google->serviceAccountFile());
            m_google->removeProperty(m_website);
        } else {
            QJsonObject account = QJsonDocument::fromJson(m_google->serviceAccountFile()).object();
            account.insert(u"private_key"_s, key);
            TestData::writeFile(path, QJsonDocument(account).toJson());
        }
        const CommandRun run = google(GoogleCommand::Action::Login, path);
        QVERIFY2(run.status != 0 && run.err.contains(error), qPrintable(run.err));
        const Profile profile = ProfileStore(*m_settings).read(1);
        QCOMPARE(profile.googleServiceAccount, QString());
        QCOMPARE(profile.googleProperty, m_website);
        QCOMPARE(TestData::readFile(file(u"config/secrets.json"_s)), signedIn);
        QCOMPARE(m_google->revocations(), 0);
    }

    void answers_thatAreNotGooglesAreFailures_data()
    {
        QTest::addColumn<QString>("path"); // the API's path that misbehaves
        QTest::addColumn<SiteFarm::Answer>("answer");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("error");
        using Answer = SiteFarm::Answer;
        const QString sitemaps = u"/google/webmasters/v3/sites/"_s;
        const auto list = [](const QByteArray& counts) {
            return Answer(200,
                          "{\"sitemap\":[{\"path\":\"http://h/s.xml\",\"errors\":\"0\"," + counts + "}]}");
        };
        const int status = int(GoogleCommand::Action::Status);
        const int inspect = int(GoogleCommand::Action::Inspect);
        QTest::newRow("status: an empty 200") << sitemaps << Answer(200, {}) << status << u"it is empty"_s;
        QTest::newRow("status: HTML") << sitemaps << Answer(200, "<p>cached</p>", "text/html") << status
                                      << u"it begins \"<p>cached</p>\""_s;
        QTest::newRow("inspect: an empty 200")
            << u"/google/v1/"_s << Answer(200, {}) << inspect << u"is not the JSON it should be"_s;
        QTest::newRow("a negative count")
            << sitemaps << list(R"("warnings":"-5")") << status << u"cannot be right (warnings: \"-5\")"_s;
        QTest::newRow("counts of int64's maximum")
            << sitemaps
            << list(
                   R"("warnings":"0","contents":[{"submitted":"9223372036854775807"},{"submitted":"9223372036854775807"}])")
            << status << u"cannot be right (submitted: \"9223372036854775807\")"_s;
        QTest::newRow("counts that are too many together")
            << sitemaps << list(R"("contents":[{"submitted":1125899906842624},{"submitted":1}])") << status
            << u"cannot be right (submitted: 1125899906842625)"_s;
        QTest::newRow("a count of no integer") << sitemaps << list(R"("warnings":1.5e300)") << status
                                               << u"cannot be right (warnings: 1.5e+300)"_s;
        QTest::newRow("a message of many lines")
            << sitemaps
            << Answer(403, R"({"error":{"code":403,"message":"no\nOK      Google Search Console: faked"}})")
            << status << u"no\\x0AOK      Google Search Console: faked"_s;
    }

    void answers_thatAreNotGooglesAreFailures()
    {
        QFETCH(QString, path);
        QFETCH(SiteFarm::Answer, answer);
        QFETCH(int, action);
        QFETCH(QString, error);
        m_google->addProperty(m_website);
        QVERIFY(google(GoogleCommand::Action::Login, file(u"service.json"_s)).status == 0);
        announce({u"/a"_s});
        m_farm->handle(path, [answer](const SiteFarm::Request&) { return answer; });
        const CommandRun run = google(GoogleCommand::Action(action));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(error) && !run.out.contains(u"none submitted yet"_s), qPrintable(run.err));
        QVERIFY(!run.err.contains(u"\nOK"_s) && !run.out.contains(u"\nOK"_s));
        QString why;
        const auto database =
            HistoryDatabase::open(file(u"home/history.db"_s), HistoryDatabase::Mode::OpenExisting, why);
        GoogleRecords records(*database);
        QCOMPARE(records.sitemaps(u"Shop"_s).size(), 0);
        QCOMPARE(records.inspectionsLeft(m_website, GoogleRecords::quotaDay(QDateTime::currentDateTimeUtc())),
                 GoogleRecords::dailyInspections); // nothing charged for an answer that is none
        QCOMPARE(records.inspectionQueue(m_website.chopped(1).toUtf8(), 10).size(), 1);
    }

    void inspect_countsEachAnswerAsItIsRecordedAndHoldsTheHome()
    {
        m_google->addProperty(m_website);
        QVERIFY(google(GoogleCommand::Action::Login, file(u"service.json"_s)).status == 0);
        announce({u"/a"_s, u"/b"_s, u"/c"_s});
        m_google->setInspectionsPerMinute(1); // each page after the first waits out the "minute"
        QString error;
        {
            const auto database =
                HistoryDatabase::open(file(u"home/history.db"_s), HistoryDatabase::Mode::OpenExisting, error);
            QVERIFY(database->exec(
                u"CREATE TRIGGER full BEFORE INSERT ON google_inspections WHEN (SELECT "
                u"count(*) FROM google_inspections) >= 2 BEGIN SELECT RAISE(ABORT, 'database or "
                u"disk is full'); END"_s));
        }
        CommandRun run = google(GoogleCommand::Action::Inspect);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.endsWith(u"could not be written: database or disk is full\n"_s),
                 qPrintable(run.err));
        QCOMPARE(m_google->inspections(), 3);
        const auto database =
            HistoryDatabase::open(file(u"home/history.db"_s), HistoryDatabase::Mode::OpenExisting, error);
        const QString day = GoogleRecords::quotaDay(QDateTime::currentDateTimeUtc());
        // The two recorded are counted; the one Google answered but that could not be recorded is
        // asked again next time. The minute's limit spent no day.
        QCOMPARE(GoogleRecords(*database).inspectionsLeft(m_website, day),
                 GoogleRecords::dailyInspections - 2);

        // Another run holds the home: the commands that write to it wait for nothing and say so.
        RunLock other(file(u"home/orvanta.lock"_s));
        QVERIFY(other.tryLock(error));
        for (const auto action : {GoogleCommand::Action::Inspect, GoogleCommand::Action::Status}) {
            run = google(action);
            QCOMPARE(run.status, 2);
            QVERIFY2(run.err.startsWith(u"Another run of Orvanta (process "_s), qPrintable(run.err));
        }
        QCOMPARE(m_google->inspections(), 3);
    }

    void inspect_oldestAnnouncementFirst_withinTheQuota()
    {
        m_google->addProperty(m_website);
        QVERIFY(google(GoogleCommand::Action::Login, file(u"service.json"_s)).status == 0);
        QString error;
        {
            const auto database =
                HistoryDatabase::open(file(u"home/history.db"_s), HistoryDatabase::Mode::OpenOrCreate, error);
            QVERIFY2(database, qPrintable(error));
            const QString origin = m_website.chopped(1);
            QStringList statements{
                u"INSERT INTO origins VALUES (1, '%1', '127.0.0.1')"_s.arg(origin),
                u"INSERT INTO endpoints VALUES (1, 'https://api.indexnow.org/indexnow'), (2, 'https://yandex.com/indexnow')"_s,
                u"INSERT INTO pages VALUES (1, 1, '/new'), (2, 1, '/old'), (3, 1, '/gone'), (4, 1, "
                u"'/middle'), "
                u"(5, 1, '/dropped')"_s,
                // "/dropped" was announced, then announced as removed to another engine.
                u"INSERT INTO announcements(endpoint, page, accepted_at, removal) VALUES "
                u"(1, 1, 3000, 0), (1, 2, 1000, 0), (1, 3, 500, 1), (1, 4, 2000, 0), (1, 5, 1500, 0), (2, 5, 2500, 1)"_s};
            for (const QString& statement : statements)
                QVERIFY2(database->exec(statement), qPrintable(database->lastError()));
        }
        m_google->setIndexStatus(m_website + u"old"_s, {{u"verdict"_s, u"PASS"_s},
                                                        {u"coverageState"_s, u"Submitted and indexed"_s},
                                                        {u"lastCrawlTime"_s, u"2026-12-05T10:00:00Z"_s}});
        m_google->setDailyInspections(2);
        CommandRun run = google(GoogleCommand::Action::Inspect, {}, 1);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(u"%1old: announced 1970-01-01, crawled by Google 2026-12-05, indexed "
                                    u"(Submitted and indexed)\n"_s.arg(m_website)),
                 qPrintable(run.out));
        // The removed page is never asked about; Google's own quota ends the next run, which put
        // the rest off (exit 3) rather than failed.
        run = google(GoogleCommand::Action::Inspect);
        QCOMPARE(run.status, ExitStatus::deferred);
        QVERIFY2(
            run.out.startsWith(
                u"%1middle: announced 1970-01-01, Google has not seen it (URL is unknown to Google)\n"_s.arg(
                    m_website)),
            qPrintable(run.out));
        QVERIFY2(run.err.contains(u"quota"_s) && run.err.contains(u"wait for tomorrow"_s),
                 qPrintable(run.err));
        const int asked = m_google->inspections();
        run = google(GoogleCommand::Action::Inspect);
        QCOMPARE(run.status, ExitStatus::deferred); // a page still waits
        QVERIFY2(run.out.contains(u"used up"_s), qPrintable(run.out));
        QCOMPARE(m_google->inspections(), asked);

        const auto database =
            HistoryDatabase::open(file(u"home/history.db"_s), HistoryDatabase::Mode::OpenExisting, error);
        GoogleRecords records(*database);
        QCOMPARE(records.inspectionQueue(m_website.chopped(1).toUtf8(), 10).size(), 1);
        QCOMPARE(records.inspectionQueue(m_website.chopped(1).toUtf8(), 10).first().url,
                 m_website + u"new"_s);
        QCOMPARE(records.inspectionsLeft(m_website, u"2000-01-01"_s), GoogleRecords::dailyInspections);
        // A page announced again after its inspection is asked about again.
        QVERIFY(database->exec(u"UPDATE announcements SET accepted_at = 9e15 WHERE page = 2"_s));
        QCOMPARE(records.inspectionQueue(m_website.chopped(1).toUtf8(), 10).size(), 2);
    }

    void history_ofTheLastLayoutIsBroughtUpToDate()
    {
        const QString path = file(u"history.db"_s);
        TestData::writeSql(
            path, {u"CREATE TABLE runs(id INTEGER, started_at INTEGER, mode TEXT, succeeded INTEGER)"_s,
                   u"INSERT INTO runs VALUES (7, 1, 'address', 1)"_s,
                   u"CREATE TABLE results(run INTEGER, outcome TEXT)"_s,
                   u"CREATE TABLE announcements(endpoint INTEGER, page INTEGER, accepted_at INTEGER, removal "
                   u"INTEGER, "
                   u"refused_at INTEGER)"_s,
                   u"CREATE TABLE listings(host TEXT, listed_at INTEGER, pages BLOB)"_s,
                   u"CREATE TABLE origins(id INTEGER PRIMARY KEY, origin TEXT)"_s,
                   u"CREATE TABLE pages(id INTEGER PRIMARY KEY, origin INTEGER, path TEXT)"_s,
                   u"CREATE TABLE result_pages(run INTEGER, position INTEGER, page INTEGER)"_s,
                   u"CREATE TABLE checks(page INTEGER PRIMARY KEY, checked_at INTEGER)"_s,
                   u"PRAGMA user_version = 3"_s});
        QString error;
        const auto database = HistoryDatabase::open(path, HistoryDatabase::Mode::OpenExisting, error);
        QVERIFY2(database, qPrintable(error));
        SqliteStatement runs(database->connection(), u"SELECT id FROM runs"_s);
        QVERIFY(runs.next());
        QCOMPARE(runs.integer(0), 7);
        GoogleRecords records(*database);
        QVERIFY(records.countInspections(u"sc-domain:example.com"_s, u"2026-12-07"_s, 5, false));
        QCOMPARE(records.inspectionsLeft(u"sc-domain:example.com"_s, u"2026-12-07"_s),
                 GoogleRecords::dailyInspections - 5);
    }
};

QTEST_GUILESS_MAIN(TestGoogle)
#include "tst_google.moc"
