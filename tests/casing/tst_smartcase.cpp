#include "caserule.h"
#include "caserules.h"
#include "smartcasedata.h"
#include "wordlexicon.h"

#include <QDir>
#include <QTest>

namespace {

QList<SmartCaseRow> dataRows()
{
    QList<SmartCaseRow> rows;
    QString error;
    if (!ReadSmartCaseRows(QStringLiteral(VELQUOR_SMARTCASE_DATA), &rows, &error))
        qFatal("%s", qPrintable(error));
    return rows;
}

// Rows the conventions cannot reach from the letters alone; each must go on failing (an
// unexpected pass fails the test), so the list stays true.
const QHash<QString, const char*>& knownMisses()
{
    static const QHash<QString, const char*> misses{
        {QStringLiteral("class a shares"), "the article a and the letter A are one word"},
        {QStringLiteral("STRATFORD-UPON-AVON"), "upon is not a short title word, and Upon stays capital in titles"},
        {QStringLiteral("KIRIKKALE"), "no letter only Turkish uses shows the value is Turkish"},
        {QStringLiteral("ΝΙΚΟΣ ΚΑΖΑΝΤΖΑΚΗΣ"), "Greek capitals drop the accents the small letters need"},
        {QStringLiteral("DIE STRASSE IST GESPERRT."), "German nouns take capitals; no list of them"},
        {QStringLiteral("we met in paris last year."), "place names are not listed"},
    };
    return misses;
}

CaseOptions smart()
{
    return CaseOptions{true, false, {}};
}

} // namespace

class TestSmartCase : public QObject
{
    Q_OBJECT

private slots:
    void dataFile_data();
    void dataFile();
    void lengthKeptForEveryRow_data();
    void lengthKeptForEveryRow();
    void lengthKeptForEveryCodePoint_data();
    void lengthKeptForEveryCodePoint();
    void defaultOptionsKeepTodaysRules_data();
    void defaultOptionsKeepTodaysRules();
    void onlyUniformCase_data();
    void onlyUniformCase();
    void keepAsWritten_data();
    void keepAsWritten();
    void firstLetterTakesTitleCase_data();
    void firstLetterTakesTitleCase();
    void wordListsFound();
};

void TestSmartCase::dataFile_data()
{
    QTest::addColumn<CaseMode>("mode");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    const QList<SmartCaseRow> rows = dataRows();
    QVERIFY(rows.size() >= 150);
    for (const SmartCaseRow& row : rows)
        QTest::addRow("%d %s: %s", row.line, qPrintable(row.group), qPrintable(QString(row.input).replace(u'\n', u'|')))
            << row.mode << row.input << row.expected;
}

void TestSmartCase::dataFile()
{
    QFETCH(CaseMode, mode);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    if (const char* reason = knownMisses().value(input))
        QEXPECT_FAIL("", reason, Continue);
    QCOMPARE(CaseRule(mode, smart()).apply(input), expected);
}

void TestSmartCase::lengthKeptForEveryRow_data()
{
    QTest::addColumn<QString>("input");
    for (const SmartCaseRow& row : dataRows())
        QTest::addRow("%d", row.line) << row.input;
}

void TestSmartCase::lengthKeptForEveryRow()
{
    QFETCH(QString, input);
    for (CaseMode mode : {CaseMode::Upper, CaseMode::Lower, CaseMode::Proper, CaseMode::Sentence}) {
        for (bool on : {false, true}) {
            const CaseRule rule(mode, CaseOptions{on, false, {QStringLiteral("NASA"), QStringLiteral("iPad")}});
            QCOMPARE(rule.apply(input).size(), input.size());
            QCOMPARE(rule.apply(UpperCase(input)).size(), input.size());
        }
    }
}

void TestSmartCase::lengthKeptForEveryCodePoint_data()
{
    QTest::addColumn<CaseMode>("mode");
    QTest::addColumn<QString>("separator");
    QTest::newRow("proper, spaced") << CaseMode::Proper << QStringLiteral(" ");
    QTest::newRow("proper, joined") << CaseMode::Proper << QString();
    QTest::newRow("sentence, full stops") << CaseMode::Sentence << QStringLiteral(". ");
    QTest::newRow("sentence, apostrophes") << CaseMode::Sentence << QStringLiteral("'");
}

void TestSmartCase::lengthKeptForEveryCodePoint()
{
    QFETCH(CaseMode, mode);
    QFETCH(QString, separator);

    QString everything;
    for (char32_t code = 0; code < 0x110000; ++code) {
        everything.append(QString::fromUcs4(&code, 1));
        everything.append(separator);
    }
    everything.append(QChar(0xD800)); // a lone surrogate last
    const QString result = CaseRule(mode, smart()).apply(everything);
    QCOMPARE(result.size(), everything.size());
    for (qsizetype index = 0; index < everything.size(); ++index) {
        if (everything.at(index).isSurrogate() != result.at(index).isSurrogate())
            QFAIL(qPrintable(QStringLiteral("surrogate moved at %1").arg(index)));
    }
}

void TestSmartCase::defaultOptionsKeepTodaysRules_data()
{
    QTest::addColumn<CaseMode>("mode");
    QTest::addColumn<bool>("smartCapitals");
    QTest::addColumn<QString>("expected");

    // Input: "mcdonald's O'BRIEN. i met NASA in the u.s.a.\nstraße İ ΟΔΟΣ"
    QTest::newRow("upper") << CaseMode::Upper << false
                           << "MCDONALD'S O'BRIEN. I MET NASA IN THE U.S.A.\nSTRAßE İ ΟΔΟΣ";
    QTest::newRow("lower") << CaseMode::Lower << false
                           << "mcdonald's o'brien. i met nasa in the u.s.a.\nstraße İ οδοσ";
    QTest::newRow("proper") << CaseMode::Proper << false
                            << "Mcdonald's O'brien. I Met Nasa In The U.s.a.\nStraße İ Οδοσ";
    QTest::newRow("sentence") << CaseMode::Sentence << false
                              << "Mcdonald's o'brien. i met nasa in the u.s.a.\nstraße İ οδοσ";
    // Smart capitals leave Upper and Lower case as they are.
    QTest::newRow("upper, smart") << CaseMode::Upper << true
                                  << "MCDONALD'S O'BRIEN. I MET NASA IN THE U.S.A.\nSTRAßE İ ΟΔΟΣ";
    QTest::newRow("lower, smart") << CaseMode::Lower << true
                                  << "mcdonald's o'brien. i met nasa in the u.s.a.\nstraße İ οδοσ";
}

void TestSmartCase::defaultOptionsKeepTodaysRules()
{
    QFETCH(CaseMode, mode);
    QFETCH(bool, smartCapitals);
    QFETCH(QString, expected);

    const QString input = QStringLiteral("mcdonald's O'BRIEN. i met NASA in the u.s.a.\nstraße İ ΟΔΟΣ");
    QCOMPARE(CaseRule(mode, CaseOptions{smartCapitals, false, {}}).apply(input), expected);
}

void TestSmartCase::onlyUniformCase_data()
{
    QTest::addColumn<CaseMode>("mode");
    QTest::addColumn<bool>("smartCapitals");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("leftAlone");
    QTest::addColumn<QString>("expected");

    for (CaseMode mode : {CaseMode::Upper, CaseMode::Lower, CaseMode::Proper, CaseMode::Sentence}) {
        QTest::addRow("mode %d, mixed", int(mode)) << mode << false << "iPad Pro" << true << "iPad Pro";
        QTest::addRow("mode %d, mixed, smart", int(mode)) << mode << true << "Mary o'brien" << true << "Mary o'brien";
    }
    QTest::newRow("capitals only") << CaseMode::Proper << false << "JOHN SMITH" << false << "John Smith";
    QTest::newRow("small only, smart") << CaseMode::Proper << true << "john mccarthy" << false << "John McCarthy";
    QTest::newRow("no letters") << CaseMode::Upper << false << "42 - 7" << false << "42 - 7";
    QTest::newRow("capitals, Greek") << CaseMode::Lower << false << "ΑΘΗΝΑ 2" << false << "αθηνα 2";
    QTest::newRow("mixed, Greek") << CaseMode::Upper << false << "Αθήνα" << true << "Αθήνα";
    QTest::newRow("mixed, Deseret pair") << CaseMode::Lower << false << QString::fromUtf16(u"\U00010400\U00010428")
                                         << true << QString::fromUtf16(u"\U00010400\U00010428");
}

void TestSmartCase::onlyUniformCase()
{
    QFETCH(CaseMode, mode);
    QFETCH(bool, smartCapitals);
    QFETCH(QString, input);
    QFETCH(bool, leftAlone);
    QFETCH(QString, expected);

    const CaseRule rule(mode, CaseOptions{smartCapitals, true, {}});
    QCOMPARE(rule.leavesAlone(input), leftAlone);
    QCOMPARE(rule.apply(input), expected);
    QVERIFY(!CaseRule(mode, CaseOptions{smartCapitals, false, {}}).leavesAlone(input));
}

void TestSmartCase::keepAsWritten_data()
{
    QTest::addColumn<CaseMode>("mode");
    QTest::addColumn<bool>("smartCapitals");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const QStringList nasa{QStringLiteral("NASA")};
    QTest::newRow("whole word") << CaseMode::Proper << false << nasa << "nasa and Nasa" << "NASA And NASA";
    QTest::newRow("not inside a word") << CaseMode::Proper << false << nasa << "nasal spray, unasa" << "Nasal Spray, Unasa";
    QTest::newRow("before an apostrophe") << CaseMode::Sentence << false << nasa << "THE nasa's budget" << "The NASA's budget";
    QTest::newRow("first in a sentence") << CaseMode::Sentence << true << QStringList{"iOS"} << "ios update. ios" << "iOS update. iOS";
    QTest::newRow("over a smart form") << CaseMode::Proper << true << QStringList{"Mcdonald"} << "mcdonald farm" << "Mcdonald Farm";
    QTest::newRow("with punctuation") << CaseMode::Proper << false << QStringList{"AT&T"} << "at&t store" << "AT&T Store";
    QTest::newRow("two words") << CaseMode::Proper << false << QStringList{"van der Berg", "ABC"}
                               << "jan VAN DER BERG abc" << "Jan van der Berg ABC";
    QTest::newRow("not in Upper case") << CaseMode::Upper << false << QStringList{"iOS"} << "ios" << "IOS";
    QTest::newRow("not in Lower case") << CaseMode::Lower << true << nasa << "nasa" << "nasa";
    QTest::newRow("blank entry ignored") << CaseMode::Proper << false << QStringList{" ", QString()} << "a b" << "A B";
}

void TestSmartCase::keepAsWritten()
{
    QFETCH(CaseMode, mode);
    QFETCH(bool, smartCapitals);
    QFETCH(QStringList, words);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    QCOMPARE(CaseRule(mode, CaseOptions{smartCapitals, false, words}).apply(input), expected);
}

void TestSmartCase::firstLetterTakesTitleCase_data()
{
    QTest::addColumn<CaseMode>("mode");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("proper") << CaseMode::Proper << "ǄUNGLA ǆungla" << "ǅungla ǅungla";
    QTest::newRow("sentence") << CaseMode::Sentence << "ǉubav. ǈUBAV" << "ǈubav. ǈubav";
}

void TestSmartCase::firstLetterTakesTitleCase()
{
    QFETCH(CaseMode, mode);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    QCOMPARE(CaseRule(mode, smart()).apply(input), expected);
}

// The lists are compiled into the static library; this test links nothing else that could
// bring them in.
void TestSmartCase::wordListsFound()
{
    const auto& files = WordLexicon::instance().listFiles();
    const QStringList inFolder = QDir(WordListFolder()).entryList(QDir::Files);
    QVERIFY(inFolder.size() >= 20);
    QCOMPARE(qsizetype(files.size()), inFolder.size());
    for (const WordLexicon::ListFile& file : files)
        QVERIFY2(file.entries > 0, qPrintable(file.path));
    QVERIFY(WordLexicon::instance().kindsOf(u"macgregor") & WrittenForm);
    QCOMPARE(CaseRule(CaseMode::Proper, smart()).apply(QStringLiteral("ROB ROY MACGREGOR")),
             QStringLiteral("Rob Roy MacGregor"));
}

QTEST_GUILESS_MAIN(TestSmartCase)
#include "tst_smartcase.moc"
