/*
 * Checks the settings store that reads and writes program settings in one section of an INI file,
 * using a private settings folder that is set up once and emptied before every test. Tests read
 * the file back with QSettings or QFile to confirm that keys match regardless of letter case, that
 * writes land at once, that nothing is cached between reads, and that the file stays readable by
 * its owner only. Two helpers that turn stored text into a list index or a number are checked
 * against edge inputs.
 */
#include "settingsstore.h"
#include "testenvironment.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test, so no test touches the user's real settings.
    void initTestCase() { UsePrivateSettingsFolder(); }
    // Runs before each test, so every test starts from an empty store.
    void init() { ClearSettings(); }

    void readsStoredTextOrDefault_data();
    void readsStoredTextOrDefault();
    void keysIgnoreLetterCase_data();
    void keysIgnoreLetterCase();
    void writingAnotherSpellingReplacesTheKey();
    void saveReachesTheFileAtOnce();
    void readsWhatAnotherProgramWrote();
    void fileIsReadableByOwnerOnly();
    void removingTakesEverySpellingAndKeepsTheRest();
    void settingAsIndex_data();
    void settingAsIndex();
    void settingAsNumber_data();
    void settingAsNumber();
};

void TestSettingsStore::readsStoredTextOrDefault_data()
{
    QTest::addColumn<bool>("store");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("expected");

    // Columns: whether to write first, what to write, the default passed to the read, and the
    // result. A stored value wins over the default even when it is empty; only a missing key falls
    // back to the default.
    QTest::newRow("missing key gives the default") << false << QString() << "1433" << "1433";
    QTest::newRow("missing key without default") << false << QString() << QString() << "";
    // A cleared port field must come back empty, not as 1433.
    QTest::newRow("empty value beats the default") << true << "" << "1433" << "";
    QTest::newRow("stored value") << true << "1500" << "1433" << "1500";
    // Characters with meaning in INI files, plus leading and trailing blanks, must round-trip
    // unchanged.
    QTest::newRow("password kept exactly") << true << " p;a,s=s\"w@rd\\ " << "" << " p;a,s=s\"w@rd\\ ";
    // QSettings gives special meaning to INI values that begin with "@", but the store must still
    // return this text exactly as written.
    QTest::newRow("leading at sign") << true << "@Variant(x)" << "" << "@Variant(x)";
}

void TestSettingsStore::readsStoredTextOrDefault()
{
    QFETCH(bool, store);
    QFETCH(QString, stored);
    QFETCH(QString, defaultValue);
    QFETCH(QString, expected);

    if (store)
        WriteSetting(QStringLiteral("MSPort"), stored);
    QCOMPARE(ReadSetting(QStringLiteral("MSPort"), defaultValue), expected);
    // GetSetting with the application name and section constants must agree with ReadSetting.
    QCOMPARE(GetSetting(kAppName, kSection, QStringLiteral("MSPort"), defaultValue), expected);
}

void TestSettingsStore::keysIgnoreLetterCase_data()
{
    QTest::addColumn<QString>("writtenAs");
    QTest::addColumn<QString>("readAs");

    QTest::newRow("lower written, program spelling read") << "msserver" << "MSServer";
    QTest::newRow("upper written, mixed read") << "MSSERVER" << "msServer";
    QTest::newRow("key with a blank") << "LOCAL CONNECTION" << "Local Connection";
}

void TestSettingsStore::keysIgnoreLetterCase()
{
    QFETCH(QString, writtenAs);
    QFETCH(QString, readAs);

    WriteSetting(writtenAs, QStringLiteral("value"));
    QCOMPARE(ReadSetting(readAs, QStringLiteral("default")), QStringLiteral("value"));
}

void TestSettingsStore::writingAnotherSpellingReplacesTheKey()
{
    WriteSetting(QStringLiteral("msserver"), QStringLiteral("old"));
    WriteSetting(QStringLiteral("MSServer"), QStringLiteral("new"));

    // The value is found under any spelling of the key.
    QCOMPARE(ReadSetting(QStringLiteral("msserver")), QStringLiteral("new"));
    QSettings file(SettingsFilePath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Velquor"));
    // After the second write the file holds a single key in the newest spelling, not two entries.
    QCOMPARE(file.childKeys(), QStringList{QStringLiteral("MSServer")});
}

void TestSettingsStore::saveReachesTheFileAtOnce()
{
    WriteSetting(QStringLiteral("MSUser"), QStringLiteral("sa"));
    WriteSetting(QStringLiteral("Local Connection"), QStringLiteral("1"));

    QSettings file(SettingsFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("Velquor/MSUser")).toString(), QStringLiteral("sa"));
    QCOMPARE(file.value(QStringLiteral("Velquor/Local Connection")).toString(), QStringLiteral("1"));
    // SettingsFileName and SettingsFilePath resolve to the same file. canonicalFilePath needs the
    // file to exist, which the writes above ensure.
    QCOMPARE(QFileInfo(SettingsFileName()).canonicalFilePath(), QFileInfo(SettingsFilePath()).canonicalFilePath());
}

void TestSettingsStore::readsWhatAnotherProgramWrote()
{
    // Reading a missing key must not leave a cached default behind.
    QCOMPARE(ReadSetting(QStringLiteral("MSPort"), QStringLiteral("1433")), QStringLiteral("1433"));
    {
        QSettings other(SettingsFilePath(), QSettings::IniFormat);
        other.setValue(QStringLiteral("Velquor/msport"), QStringLiteral("1500"));
    }
    // Nothing is cached: the value written meanwhile is seen, under any spelling of its key.
    QCOMPARE(ReadSetting(QStringLiteral("MSPort"), QStringLiteral("1433")), QStringLiteral("1500"));
}

void TestSettingsStore::fileIsReadableByOwnerOnly()
{
    // The folder may not exist yet. The file is created with group and other read bits set, to
    // check that writing narrows them.
    QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath());
    {
        QFile wide(SettingsFilePath());
        QVERIFY(wide.open(QIODevice::WriteOnly));
        wide.setPermissions(wide.permissions() | QFile::ReadGroup | QFile::ReadOther);
    }
    WriteSetting(QStringLiteral("MSPassword"), QStringLiteral("secret"));
    // The user bits are masked away because they depend on who runs the test. What remains must be
    // owner read and write only, so the wider permissions set above were removed.
    QCOMPARE(QFile::permissions(SettingsFilePath()) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);

    // Repeated after clearing, so a file the store creates from scratch gets the same narrow
    // permissions.
    ClearSettings();
    WriteSetting(QStringLiteral("MSPassword"), QStringLiteral("secret"));
    QCOMPARE(QFile::permissions(SettingsFilePath()) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
}

void TestSettingsStore::removingTakesEverySpellingAndKeepsTheRest()
{
    QVERIFY(!HasSetting(QStringLiteral("MSPassword")));
    WriteSetting(QStringLiteral("MSPassword"), QString());
    // HasSetting matches any spelling of the key and counts an empty stored value as present.
    QVERIFY(HasSetting(QStringLiteral("mspassword")));  // an empty value is stored all the same
    WriteSetting(QStringLiteral("MSServer"), QStringLiteral("SRV01"));
    {
        // A second spelling, as a hand-edited file may hold.
        QSettings file(SettingsFilePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("Velquor/MSPASSWORD"), QStringLiteral("old"));
    }
    // Removal deletes every spelling, including the one written directly above, keeps other keys,
    // and keeps the narrow permissions.
    RemoveSetting(QStringLiteral("MSPassword"));
    QVERIFY(!HasSetting(QStringLiteral("MSPassword")));
    QCOMPARE(ReadSetting(QStringLiteral("MSPassword"), QStringLiteral("<none>")), QStringLiteral("<none>"));
    QCOMPARE(ReadSetting(QStringLiteral("MSServer")), QStringLiteral("SRV01"));
    QFile file(SettingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("MSPASSWORD"));
    QCOMPARE(file.permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
    RemoveSetting(QStringLiteral("NotThere"));  // nothing to remove is no failure
}

void TestSettingsStore::settingAsIndex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    // Rows are checked against a list of 4 entries, so valid indexes are 0 to 3. A whole number in
    // range, including "2.0", gives itself; text that is out of range, negative, non-numeric,
    // empty, fractional or too large gives 0.
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("last entry") << "3" << 3;
    QTest::newRow("whole number with point") << "2.0" << 2;
    QTest::newRow("one past the end") << "4" << 0;
    QTest::newRow("7") << "7" << 0;
    QTest::newRow("-1") << "-1" << 0;
    QTest::newRow("abc") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("fraction") << "1.5" << 0;
    QTest::newRow("huge") << "99999999999" << 0;
}

void TestSettingsStore::settingAsIndex()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(SettingAsIndex(text, 4), expected);
}

void TestSettingsStore::settingAsNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    // Text that parses as a number gives its value, and anything else, including "nan", gives 0.
    QTest::newRow("0") << "0" << 0.0;
    QTest::newRow("0.0") << "0.0" << 0.0;
    QTest::newRow("1") << "1" << 1.0;
    QTest::newRow("7") << "7" << 7.0;
    QTest::newRow("-1") << "-1" << -1.0;
    QTest::newRow("abc") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("nan") << "nan" << 0.0;
}

void TestSettingsStore::settingAsNumber()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(SettingAsNumber(text), expected);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
