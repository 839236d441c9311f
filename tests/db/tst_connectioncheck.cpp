/*
 * Checks CanConnect and TryConnect against SQLite files in a fixture folder: success for an
 * existing file, a readable reason when a folder is missing, and no leftover named connections. It
 * also checks that PrepareOdbcEnvironment sets TDSVER only when the user has not set it.
 */
#include "connectioncheck.h"
#include "sqlitefixture.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QtTest>

// The silent check and its reason text against the embedded engine.
class TestConnectionCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SqliteFixture::InstallDriverList(); }

    void canConnect_data();
    void canConnect();
    void leavesNoConnectionBehind();
    void keepsTheUsersProtocolVersion();
};

void TestConnectionCheck::canConnect_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("localConnection");
    QTest::addColumn<bool>("connects");

    QTest::newRow("database file") << "test.db" << false << true;
    QTest::newRow("database file, local connection") << "test.db" << true << true;
    QTest::newRow("folder with spaces") << "with space/test db.db" << false << true;
    // The driver creates a missing file but cannot create a missing folder.
    QTest::newRow("missing folder") << "no-such-folder/test.db" << false << false;
    QTest::newRow("missing folder, local connection") << "no-such-folder/test.db" << true << false;
}

void TestConnectionCheck::canConnect()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, localConnection);
    QFETCH(bool, connects);

    SqliteFixture fixture;
    const QString path = fixture.databasePath(relativePath);
    // Only the rows that should connect get their folder and a table; the missing-folder rows stay
    // missing.
    if (connects) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        SqliteFixture::exec(path, {QStringLiteral("CREATE TABLE t (a TEXT)")});
    }
    ConnectionDetails details = SqliteFixture::detailsFor(path);
    details.localConnection = localConnection;

    QCOMPARE(CanConnect(details), connects);
    const QString reason = TryConnect(details);
    if (connects)
        QCOMPARE(reason, QString());
    else
        QVERIFY2(!reason.trimmed().isEmpty(), "a failed connection gives the driver's reason");
}

void TestConnectionCheck::leavesNoConnectionBehind()
{
    SqliteFixture fixture;
    const QString path = fixture.databasePath();
    SqliteFixture::exec(path, {QStringLiteral("CREATE TABLE t (a TEXT)")});
    const QStringList before = QSqlDatabase::connectionNames();
    QVERIFY(CanConnect(SqliteFixture::detailsFor(path)));
    QVERIFY(!CanConnect(SqliteFixture::detailsFor(fixture.databasePath(QStringLiteral("gone/x.db")))));
    // Equal lists show that CanConnect removes its named connection after both a success and a
    // failure.
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

void TestConnectionCheck::keepsTheUsersProtocolVersion()
{
    // qgetenv returns a null array when the variable is unset, which lets the restore below tell
    // "unset" from "set but empty".
    const QByteArray saved = qgetenv("TDSVER");
    qunsetenv("TDSVER");
    PrepareOdbcEnvironment();
    QCOMPARE(qgetenv("TDSVER"), QByteArray("7.4"));
    // A value the user already set must survive: 7.3 stays instead of becoming 7.4.
    qputenv("TDSVER", "7.3");
    PrepareOdbcEnvironment();
    QCOMPARE(qgetenv("TDSVER"), QByteArray("7.3"));
    if (saved.isNull())
        qunsetenv("TDSVER");
    else
        qputenv("TDSVER", saved);
}

QTEST_GUILESS_MAIN(TestConnectionCheck)
#include "tst_connectioncheck.moc"
