#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "common/params.h"
#include "tests/fixtures/built_program.h"
#include "tests/ui/qt/device_root_guard.h"
#include "tests/ui/qt/http_fixture.h"
#include "ui/qt/api.h"
#include "ui/qt/util.h"

namespace {

const QString KEY_PATH = QStringLiteral("/persist/vorna/id_rsa");
const QString NO_KEY_MESSAGE = QStringLiteral("No RSA private key found, please run manager.py or registration.py");

struct ProcessResult {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

ProcessResult finish(QProcess &process) {
  ProcessResult result;
  if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
    result.exitCode = process.exitCode();
  }
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  return result;
}

ProcessResult run(const QString &program, const QStringList &args) {
  QProcess process;
  process.start(program, args);
  return finish(process);
}

ProcessResult runBuilt(const QString &program, const QStringList &args) {
  QProcess process;
  startBuiltProgram(process, program, args);
  return finish(process);
}

QByteArray decodePart(const QString &part) {
  return QByteArray::fromBase64(part.toLatin1(), QByteArray::Base64UrlEncoding);
}

// Exposes the reply's own error text, which the request reports for non-time-out failures.
class ProbeRequest : public HttpRequest {
public:
  using HttpRequest::HttpRequest;
  QString replyErrorString() const { return reply ? reply->errorString() : QString(); }
};

// What a requestDone receiver saw, taken inside the receiver.
struct Outcome {
  int count = 0;
  QString response;
  bool success = false;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  bool timedOut = false;
  bool active = false;
  QString replyErrorString;
};

void record(ProbeRequest &request, Outcome &outcome) {
  QObject::connect(&request, &HttpRequest::requestDone, &request,
                   [&](const QString &response, bool success, QNetworkReply::NetworkError error) {
                     ++outcome.count;
                     outcome.response = response;
                     outcome.success = success;
                     outcome.error = error;
                     outcome.timedOut = request.timeout();
                     outcome.active = request.active();
                     outcome.replyErrorString = request.replyErrorString();
                   });
}

}  // namespace

class TestApi : public QObject {
  Q_OBJECT

private:
  QTemporaryDir keys;
  QTemporaryDir home;

  QString keyFile(const QString &name, const QString &suffix) const { return keys.filePath(name + suffix); }

  // "" removes the key file, "garbage" writes text that is no key, else one of the generated keys.
  void placeKey(const QString &name) const {
    QDir().mkpath(QFileInfo(KEY_PATH).path());
    QFile::remove(KEY_PATH);
    if (name == QLatin1String("garbage")) {
      QFile f(KEY_PATH);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("-----BEGIN RSA PRIVATE KEY-----\nbm90IGEga2V5\n-----END RSA PRIVATE KEY-----\n");
    } else if (!name.isEmpty()) {
      QVERIFY(QFile::copy(keyFile(name, QStringLiteral(".pem")), KEY_PATH));
    }
  }

  // Checks the token's signature with an independent implementation; returns its claims,
  // or the verifier's complaint under "error".
  QJsonObject verifiedClaims(const QString &token, const QString &keyName) const {
    const ProcessResult r = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TEST_SCRIPTS "/verify_jwt.py"),
                                                                     token, keyFile(keyName, QStringLiteral(".pub"))});
    if (r.exitCode != 0) {
      return {{QStringLiteral("error"), QString::fromUtf8(r.err)}};
    }
    return QJsonDocument::fromJson(r.out).object().value(QStringLiteral("claims")).toObject();
  }

  void writeAuthFile(const QByteArray &content) const {
    QDir(home.path()).removeRecursively();
    QDir().mkpath(home.filePath(QStringLiteral(".vorna")));
    if (!content.isNull()) {
      QFile f(home.filePath(QStringLiteral(".vorna/auth.json")));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(content);
    }
  }

private slots:
  void initTestCase() {
    // The key lives at a fixed device path: only ever write it inside a private mount namespace.
    QVERIFY2(inDeviceRoot(), "run through the device root fixture");
    QVERIFY(keys.isValid() && home.isValid());
    const ProcessResult r =
        run(QStringLiteral("bash"), {QStringLiteral(TEST_SCRIPTS "/make_rsa_keys.sh"), keys.path()});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    qputenv("HOME", home.path().toUtf8());
  }

  // Runs first: the key cache is process-wide and is filled by whichever case loads a key.
  void keyCache() {
    placeKey({});
    QTest::ignoreMessage(QtDebugMsg, qPrintable(NO_KEY_MESSAGE));
    QVERIFY(!VornaApi::get_rsa_private_key());
    QTest::ignoreMessage(QtDebugMsg, qPrintable(NO_KEY_MESSAGE));
    QVERIFY(VornaApi::create_jwt({}, 3600).endsWith('.'));

    // A key that appears later is picked up while nothing is cached...
    placeKey(QStringLiteral("a"));
    RSA *const key = VornaApi::get_rsa_private_key();
    QVERIFY(key);
    QCOMPARE(VornaApi::rsa_sign(QByteArray(32, 'd')).size(), 256);
    QVERIFY(VornaApi::rsa_sign(QByteArray(20, 'd')).isEmpty());

    // ...and is kept even when the file changes.
    placeKey(QStringLiteral("b"));
    QCOMPARE(VornaApi::get_rsa_private_key(), key);
    QString first, second;
    qint64 second_of_first;
    do {
      second_of_first = QDateTime::currentSecsSinceEpoch();
      first = VornaApi::create_jwt({}, 3600);
      second = VornaApi::create_jwt({}, 3600);
    } while (QDateTime::currentSecsSinceEpoch() != second_of_first);
    QCOMPARE(first, second);
    QVERIFY(!verifiedClaims(first, QStringLiteral("a")).contains(QStringLiteral("error")));
    QVERIFY(verifiedClaims(first, QStringLiteral("b"))
                .value(QStringLiteral("error"))
                .toString()
                .contains(QLatin1String("Signature verification failed")));
  }

  void tokens_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("dongleId");
    QTest::addColumn<QString>("payloads");
    QTest::addColumn<int>("expiry");
    QTest::addColumn<QString>("claims");  // %1 = issue time, %2 = issue time + expiry
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<bool>("noKeyMessage");

    const QString defaults = QStringLiteral(R"({"exp":%2,"iat":%1,"identity":"","nbf":%1})");
    QTest::newRow("no key file") << ""
                                 << ""
                                 << "{}" << 3600 << defaults << false << true;
    QTest::newRow("garbage key file") << "garbage"
                                      << ""
                                      << "{}" << 3600 << defaults << false << false;
    QTest::newRow("key too small to sign") << "small"
                                           << ""
                                           << "{}" << 3600 << defaults << false << false;
    QTest::newRow("2048-bit key") << "a"
                                  << ""
                                  << "{}" << 3600 << defaults << true << false;
    QTest::newRow("device id and expiry")
        << "a"
        << "0123abcd"
        << "{}" << 60 << QStringLiteral(R"({"exp":%2,"iat":%1,"identity":"0123abcd","nbf":%1})") << true << false;
    QTest::newRow("caller members replace and add")
        << "a"
        << "0123abcd"
        << R"({"identity":"other","exp":99,"extra":[1,"x"]})" << 3600
        << QStringLiteral(R"({"exp":99,"extra":[1,"x"],"iat":%1,"identity":"other","nbf":%1})") << true << false;
    QTest::newRow("caller members without key")
        << ""
        << ""
        << R"({"aud":"api"})" << 3600 << QStringLiteral(R"({"aud":"api","exp":%2,"iat":%1,"identity":"","nbf":%1})")
        << false << true;
  }

  // Each token is made in a fresh process so that every row starts with an empty key cache.
  void tokens() {
    QFETCH(QString, key);
    QFETCH(QString, dongleId);
    QFETCH(QString, payloads);
    QFETCH(int, expiry);
    QFETCH(QString, claims);
    QFETCH(bool, isSigned);
    QFETCH(bool, noKeyMessage);

    placeKey(key);
    Params params;
    dongleId.isEmpty() ? params.remove("DongleId") : params.put("DongleId", dongleId.toStdString());

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const ProcessResult r = runBuilt(QStringLiteral(JWT_PRINT), {payloads, QString::number(expiry)});
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err.contains(NO_KEY_MESSAGE.toUtf8()), noKeyMessage);
    if (!noKeyMessage) {
      QCOMPARE(r.err, QByteArray());
    }

    const QString token = QString::fromLatin1(r.out.trimmed());
    const QStringList parts = token.split('.');
    QCOMPARE(parts.size(), 3);
    for (const QString &part : parts) {
      QVERIFY2(!part.contains('=') && !part.contains('+') && !part.contains('/'), qPrintable(part));
    }
    QCOMPARE(decodePart(parts[0]), QByteArray(R"({"alg":"RS256"})"));

    const QByteArray payload = decodePart(parts[1]);
    const qint64 iat = QJsonDocument::fromJson(payload).object().value(QStringLiteral("iat")).toVariant().toLongLong();
    QVERIFY(iat >= before && iat <= after);
    QCOMPARE(QString::fromUtf8(payload), claims.arg(QString::number(iat), QString::number(iat + expiry)));

    if (isSigned) {
      QCOMPARE(decodePart(parts[2]).size(), 256);
      QCOMPARE(verifiedClaims(token, key), QJsonDocument::fromJson(payload).object());
    } else {
      QVERIFY(parts[2].isEmpty());
    }
  }

  void headers_data() {
    QTest::addColumn<QByteArray>("authFile");    // null: no file
    QTest::addColumn<QString>("authorization");  // null: no header expected

    QTest::newRow("stored token") << QByteArray(R"({"access_token":"tok.en-1","user":"x"})") << "JWT tok.en-1";
    QTest::newRow("no token file") << QByteArray() << QString();
    QTest::newRow("no access_token member") << QByteArray(R"({"refresh_token":"r"})") << QString();
    QTest::newRow("not JSON") << QByteArray("access_token=tok") << QString();
    QTest::newRow("access_token not a string") << QByteArray(R"({"access_token":12})") << QString();
    // Not a header value: it would smuggle in headers of its own.
    QTest::newRow("token with a line break") << QByteArray(R"({"access_token":"tok\r\nX-Injected: 1"})") << QString();
  }

  void headers() {
    QFETCH(QByteArray, authFile);
    QFETCH(QString, authorization);

    HttpFixture server;
    QVERIFY(server.start());
    writeAuthFile(authFile);

    ProbeRequest request(nullptr, false, 10000);
    QSignalSpy done(&request, &HttpRequest::requestDone);
    request.sendRequest(server.url(QStringLiteral("/headers")), HttpRequest::GET);
    QVERIFY(done.wait(10000));

    const QList<QJsonObject> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    const QJsonObject headers = requests[0].value(QStringLiteral("headers")).toObject();
    QCOMPARE(headers.value(QStringLiteral("User-Agent")).toString(), getUserAgent());
    QCOMPARE(headers.contains(QStringLiteral("Authorization")), !authorization.isNull());
    QVERIFY(!headers.contains(QStringLiteral("X-Injected")));
    if (!authorization.isNull()) {
      QCOMPARE(headers.value(QStringLiteral("Authorization")).toString(), authorization);
    }
  }

  void signedTokenHeader() {
    HttpFixture server;
    QVERIFY(server.start());
    writeAuthFile(R"({"access_token":"stored"})");
    placeKey(QStringLiteral("a"));

    ProbeRequest request(nullptr, true, 10000);
    QSignalSpy done(&request, &HttpRequest::requestDone);
    request.sendRequest(server.url(QStringLiteral("/")), HttpRequest::GET);
    QVERIFY(done.wait(10000));

    const QString authorization = server.requests()
                                      .value(0)
                                      .value(QStringLiteral("headers"))
                                      .toObject()
                                      .value(QStringLiteral("Authorization"))
                                      .toString();
    QVERIFY2(authorization.startsWith(QLatin1String("JWT ")), qPrintable(authorization));
    const QJsonObject claims = verifiedClaims(authorization.mid(4), QStringLiteral("a"));
    QVERIFY2(!claims.contains(QStringLiteral("error")), qPrintable(claims.value(QStringLiteral("error")).toString()));
    QCOMPARE(claims.value(QStringLiteral("exp")).toInt() - claims.value(QStringLiteral("iat")).toInt(), 3600);
  }

  void methods_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("sent");
    QTest::newRow("GET") << int(HttpRequest::GET) << "GET";
    QTest::newRow("DELETE") << int(HttpRequest::DELETE) << "DELETE";
  }

  void methods() {
    QFETCH(int, method);
    QFETCH(QString, sent);

    HttpFixture server;
    QVERIFY(server.start());
    ProbeRequest request(nullptr, false, 10000);
    QSignalSpy done(&request, &HttpRequest::requestDone);
    request.sendRequest(server.url(QStringLiteral("/item?id=3")), HttpRequest::Method(method));
    QVERIFY(done.wait(10000));

    const QList<QJsonObject> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].value(QStringLiteral("method")).toString(), sent);
    QCOMPARE(requests[0].value(QStringLiteral("path")).toString(), QStringLiteral("/item?id=3"));
  }

  void responses_data() {
    QTest::addColumn<QString>("path");  // null: a port where nothing listens
    QTest::addColumn<bool>("success");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QString>("response");  // null: the reply's own error text

    QTest::newRow("200") << "/status/200" << true << QNetworkReply::NoError << "status body";
    QTest::newRow("body cut at zero byte") << "/zero" << true << QNetworkReply::NoError << "before";
    QTest::newRow("404") << "/status/404" << false << QNetworkReply::ContentNotFoundError << QString();
    QTest::newRow("500") << "/status/500" << false << QNetworkReply::InternalServerError << QString();
    QTest::newRow("connection refused") << QString() << false << QNetworkReply::ConnectionRefusedError << QString();
  }

  void responses() {
    QFETCH(QString, path);
    QFETCH(bool, success);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QString, response);

    HttpFixture server;
    QVERIFY(server.start());
    ProbeRequest request(nullptr, false, 10000);
    Outcome outcome;
    record(request, outcome);
    QSignalSpy done(&request, &HttpRequest::requestDone);
    request.sendRequest(path.isNull() ? HttpFixture::refusedUrl() : server.url(path), HttpRequest::GET);
    QVERIFY(request.active());
    QVERIFY(done.wait(10000));

    QCOMPARE(outcome.count, 1);
    QCOMPARE(outcome.success, success);
    QCOMPARE(outcome.error, error);
    QVERIFY(!outcome.timedOut);
    QVERIFY(outcome.active);
    if (response.isNull()) {
      QVERIFY(!outcome.replyErrorString.isEmpty());
      QCOMPARE(outcome.response, outcome.replyErrorString);
    } else {
      QCOMPARE(outcome.response, response);
    }
    QVERIFY(!request.active());
  }

  void timeoutAbortsAndRecovers() {
    HttpFixture server;
    QVERIFY(server.start());
    const int timeoutMs = 300;
    ProbeRequest request(nullptr, false, timeoutMs);
    Outcome outcome;
    record(request, outcome);
    QSignalSpy done(&request, &HttpRequest::requestDone);

    QElapsedTimer elapsed;
    elapsed.start();
    request.sendRequest(server.url(QStringLiteral("/hang")), HttpRequest::GET);
    QVERIFY(done.wait(10000));
    // Coarse timers may fire up to 5% early.
    QVERIFY(elapsed.elapsed() >= timeoutMs * 95 / 100);
    QCOMPARE(outcome.response, QStringLiteral("Request timed out"));
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.error, QNetworkReply::OperationCanceledError);
    QVERIFY(outcome.timedOut);
    QVERIFY(!request.active());
    QVERIFY(!request.timeout());

    // The same object sends again once idle, and the next answer is not a time-out.
    request.sendRequest(server.url(QStringLiteral("/status/200")), HttpRequest::GET);
    QVERIFY(done.wait(10000));
    QCOMPARE(outcome.count, 2);
    QVERIFY(outcome.success);
    QVERIFY(!outcome.timedOut);
    QCOMPARE(server.requests().size(), 2);
  }

  // A connection left open by an earlier request must not carry the request after a time-out.
  void timeoutDropsCachedConnections() {
    HttpFixture server;
    QVERIFY(server.start());
    ProbeRequest slow(nullptr, false, 10000), quick(nullptr, false, 10000), hanging(nullptr, false, 300);
    QSignalSpy slowDone(&slow, &HttpRequest::requestDone), quickDone(&quick, &HttpRequest::requestDone),
        hangingDone(&hanging, &HttpRequest::requestDone);

    // Two requests at once leave two idle keep-alive connections behind.
    slow.sendRequest(server.url(QStringLiteral("/slow")), HttpRequest::GET);
    quick.sendRequest(server.url(QStringLiteral("/status/200")), HttpRequest::GET);
    QVERIFY(quickDone.wait(10000));
    QVERIFY(slowDone.count() == 1 || slowDone.wait(10000));
    hanging.sendRequest(server.url(QStringLiteral("/hang")), HttpRequest::GET);
    QVERIFY(hangingDone.wait(10000));
    quick.sendRequest(server.url(QStringLiteral("/after")), HttpRequest::GET);
    QVERIFY(quickDone.wait(10000));

    QSet<int> earlierPorts;
    const QList<QJsonObject> requests = server.requests();
    QCOMPARE(requests.size(), 4);
    for (int i = 0; i < 3; ++i) {
      earlierPorts << requests[i].value(QStringLiteral("client_port")).toInt();
    }
    QCOMPARE(earlierPorts.size(), 2);
    QVERIFY(!earlierPorts.contains(requests[3].value(QStringLiteral("client_port")).toInt()));
  }

  void secondSendWhileBusyIsRefused() {
    HttpFixture server;
    QVERIFY(server.start());
    ProbeRequest request(nullptr, false, 10000);
    Outcome outcome;
    record(request, outcome);
    QSignalSpy done(&request, &HttpRequest::requestDone);

    request.sendRequest(server.url(QStringLiteral("/first")), HttpRequest::GET);
    QTest::ignoreMessage(QtDebugMsg, "HttpRequest is active");
    request.sendRequest(server.url(QStringLiteral("/second")), HttpRequest::GET);
    QVERIFY(done.wait(10000));
    QTest::qWait(300);

    QCOMPARE(outcome.count, 1);
    QCOMPARE(outcome.response, QStringLiteral("ok"));
    const QList<QJsonObject> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].value(QStringLiteral("path")).toString(), QStringLiteral("/first"));
  }
};

QTEST_GUILESS_MAIN(TestApi)
#include "test_api.moc"
