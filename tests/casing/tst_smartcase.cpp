/*
 * Runs Qt Test cases for the case rules: CaseRule converts text by mode with options for smart
 * capitals, for touching only uniform-case text and for words kept as written, and WordLexicon
 * holds the word lists that smart capitals consult. Each slot ending in _data declares columns and
 * adds rows, and its partner fetches one row per run and compares. The largest table comes from
 * the smart-case data file read by ReadSmartCaseRows, and inputs listed in knownMisses are
 * expected to fail. Other slots check that output keeps the input's UTF-16 length and surrogate
 * positions, probe the 16-unit block and 64-unit chunk edges of the classifier, and check that
 * every listed word can be looked up exactly.
 */
#include "caserule.h"
#include "caserules.h"
#include "smartcasedata.h"
#include "wordlexicon.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Reads every row of the file named by VELQUOR_SMARTCASE_DATA. A read error stops the whole run
// through qFatal instead of leaving a table with no rows, so the data-driven slots never pass
// vacuously.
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
    // Built once on first call. Keys must equal a row's input exactly, unit for unit, so a row
    // whose input differs by one character is not covered.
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

// Smart capitals on, the uniform-case gate off and no kept words, going by how the slots below
// fill the same three fields.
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
    void blockAndChunkEdges_data();
    void blockAndChunkEdges();
    void wordListsFound();
    void everyListedWordFound_data();
    void everyListedWordFound();
    void wordListLookUps_data();
    void wordListLookUps();
    void paddedLookUpReadsOnlyTheKey_data();
    void paddedLookUpReadsOnlyTheKey();
};

void TestSmartCase::dataFile_data()
{
    QTest::addColumn<CaseMode>("mode");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    const QList<SmartCaseRow> rows = dataRows();
    // The row floor catches a data file that parses but holds far fewer rows than expected.
    QVERIFY(rows.size() >= 150);
    // Each row name carries the data file's line number and group, with line breaks shown as '|',
    // so a failure points back to its source line and stays on one log line.
    for (const SmartCaseRow& row : rows)
        QTest::addRow("%d %s: %s", row.line, qPrintable(row.group), qPrintable(QString(row.input).replace(u'\n', u'|')))
            << row.mode << row.input << row.expected;
}

void TestSmartCase::dataFile()
{
    QFETCH(CaseMode, mode);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    // value() returns nullptr for unlisted inputs, so only listed rows mark the next comparison as
    // an expected failure.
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
    // Every mode is tried with smart capitals off and on and with two kept words. The text is also
    // run through UpperCase first to cover capitals-only input, and both results are compared
    // against the original size, so UpperCase must keep the length as well.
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
    // Code points above 0xFFFF become surrogate pairs, so the string mixes one- and two-unit
    // characters. The empty separator makes all of them one long word, a space makes each its own
    // word, and ". " and "'" put sentence breaks and apostrophes between them.
    for (char32_t code = 0; code < 0x110000; ++code) {
        everything.append(QString::fromUcs4(&code, 1));
        everything.append(separator);
    }
    // A high surrogate with nothing after it tests the last unit of the value.
    everything.append(QChar(0xD800)); // a lone surrogate last
    const QString result = CaseRule(mode, smart()).apply(everything);
    QCOMPARE(result.size(), everything.size());
    // An equal size alone could hide a pair that moved by one unit, so each position must keep its
    // surrogate status.
    for (qsizetype index = 0; index < everything.size(); ++index) {
        if (everything.at(index).isSurrogate() != result.at(index).isSurrogate())
            QFAIL(qPrintable(QStringLiteral("surrogate moved at %1").arg(index)));
    }
}

// With smart capitals off, Proper raises only the first letter after whitespace ("O'brien",
// "U.s.a."), and Sentence raises only the very first letter of the text, even after ". " or a line
// break. ß, İ and Greek final sigma never change length. Upper and Lower give the same text with
// smart capitals on.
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

    // In every mode, text that already mixes capitals and small letters is left alone once the
    // gate is on, with smart capitals either off or on.
    for (CaseMode mode : {CaseMode::Upper, CaseMode::Lower, CaseMode::Proper, CaseMode::Sentence}) {
        QTest::addRow("mode %d, mixed", int(mode)) << mode << false << "iPad Pro" << true << "iPad Pro";
        QTest::addRow("mode %d, mixed, smart", int(mode)) << mode << true << "Mary o'brien" << true << "Mary o'brien";
    }
    // Text in one case is still converted, and text without letters is not counted as mixed.
    QTest::newRow("capitals only") << CaseMode::Proper << false << "JOHN SMITH" << false << "John Smith";
    QTest::newRow("small only, smart") << CaseMode::Proper << true << "john mccarthy" << false << "John McCarthy";
    QTest::newRow("no letters") << CaseMode::Upper << false << "42 - 7" << false << "42 - 7";
    QTest::newRow("capitals, Greek") << CaseMode::Lower << false << "ΑΘΗΝΑ 2" << false << "αθηνα 2";
    QTest::newRow("mixed, Greek") << CaseMode::Upper << false << "Αθήνα" << true << "Αθήνα";
    // U+10400 is the capital and U+10428 the small form of the same Deseret letter, so the case
    // check must read whole code points from surrogate pairs.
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

    // The second option field turns the uniform-case gate on.
    const CaseRule rule(mode, CaseOptions{smartCapitals, true, {}});
    QCOMPARE(rule.leavesAlone(input), leftAlone);
    QCOMPARE(rule.apply(input), expected);
    // With the gate off, leavesAlone is false for every row, mixed ones included.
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
    // Kept words match whole words whatever their case: "nasa" and "Nasa" both become "NASA", but
    // "nasal" and "unasa" do not.
    QTest::newRow("whole word") << CaseMode::Proper << false << nasa << "nasa and Nasa" << "NASA And NASA";
    QTest::newRow("not inside a word") << CaseMode::Proper << false << nasa << "nasal spray, unasa" << "Nasal Spray, Unasa";
    // A word followed by an apostrophe still matches, so "nasa's" keeps NASA.
    QTest::newRow("before an apostrophe") << CaseMode::Sentence << false << nasa << "THE nasa's budget" << "The NASA's budget";
    // A kept word wins over the first capital of a sentence, so "iOS" keeps its small i after ".
    // ".
    QTest::newRow("first in a sentence") << CaseMode::Sentence << true << QStringList{"iOS"} << "ios update. ios" << "iOS update. iOS";
    // A kept word also wins over the smart form, which would give McDonald.
    QTest::newRow("over a smart form") << CaseMode::Proper << true << QStringList{"Mcdonald"} << "mcdonald farm" << "Mcdonald Farm";
    // Entries may hold punctuation and spaces; "van der Berg" keeps its small particles inside a
    // Proper line.
    QTest::newRow("with punctuation") << CaseMode::Proper << false << QStringList{"AT&T"} << "at&t store" << "AT&T Store";
    QTest::newRow("two words") << CaseMode::Proper << false << QStringList{"van der Berg", "ABC"}
                               << "jan VAN DER BERG abc" << "Jan van der Berg ABC";
    // Upper and Lower ignore the list.
    QTest::newRow("not in Upper case") << CaseMode::Upper << false << QStringList{"iOS"} << "ios" << "IOS";
    QTest::newRow("not in Lower case") << CaseMode::Lower << true << nasa << "nasa" << "nasa";
    // A space-only or null entry is ignored, so "a b" converts as if the list were empty.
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
    // For Croatian digraph letters the first letter takes the title form ǅ or ǈ, not the capital Ǆ
    // or Ǉ; this applies at the start of every sentence too.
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

// The value is classed sixteen units at a time into masks of 64 units: words, numerals, line
// breaks and surrogate pairs across those edges, and units beyond ASCII among ASCII ones.
void TestSmartCase::blockAndChunkEdges_data()
{
    QTest::addColumn<CaseMode>("mode");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    const CaseMode proper = CaseMode::Proper;
    const CaseMode sentence = CaseMode::Sentence;
    QTest::newRow("15 units") << proper << "abcdefghijklmno" << "Abcdefghijklmno";
    // In Proper, "ix" becomes the numeral "IX", but Sentence leaves it small. The 16-unit value
    // fills exactly one block.
    QTest::newRow("16 units") << proper << "john mcdonald ix" << "John McDonald IX";
    QTest::newRow("16 units, sentence") << sentence << "john mcdonald ix" << "John McDonald ix";
    QTest::newRow("17 units") << proper << "mary o'brien, ltd" << "Mary O'Brien, Ltd";
    // "mcdonald" spans units 13 to 20, across the first 16-unit edge.
    QTest::newRow("name across a block") << proper << "the house of mcdonald" << "The House of McDonald";
    // The value is 64 units long with "x" as its last letter.
    QTest::newRow("64 units, a letter last")
        << proper << "the lord of the rings and the return of the king in paris town x"
        << "The Lord of the Rings and the Return of the King in Paris Town X";
    // "mcdonald" crosses the 64-unit chunk edge and must still be found as one name.
    QTest::newRow("name across a chunk")
        << sentence << "the lord of the rings and the return of the king in paris mcdonald smith"
        << "The lord of the rings and the return of the king in paris McDonald smith";
    // "XII" crosses the chunk edge and stays capital as a numeral in both Proper and Sentence.
    QTest::newRow("numeral across a chunk")
        << proper << "THE LORD OF THE RINGS AND THE RETURN OF THE KING,   POPE PIUS XII OF ROME"
        << "The Lord of the Rings and the Return of the King,   Pope Pius XII of Rome";
    QTest::newRow("numeral across a chunk, sentence")
        << sentence << "THE LORD OF THE RINGS AND THE RETURN OF THE KING,   POPE PIUS XII OF ROME"
        << "The lord of the rings and the return of the king,   pope Pius XII of rome";
    QTest::newRow("capital inside across a chunk")
        << proper << "The Lord of the Rings and the Return of the King in Paris, an iPhone app"
        << "The Lord of the Rings and the Return of the King in Paris, an iPhone App";
    // A line break falls on unit 64; with smart capitals on, Sentence raises the letter after it.
    QTest::newRow("line break at unit 64")
        << sentence << "we met at the lord of the rings and the return of a king in rome\nthen we left. i agree"
        << "We met at the lord of the rings and the return of a king in rome\nThen we left. I agree";
    // A word of 70 units is longer than a chunk; only its first letter rises.
    QTest::newRow("word longer than a chunk") << proper << "a " + QString(70, u'b') + " c" << "A B" + QString(69, u'b') + " C";
    QTest::newRow("three chunks")
        << sentence
        << "WE MET MR. SMITH AT THE O'BRIEN GMBH OFFICE IN THE OLD TOWN HALL OF LONDON. WE MET MR. SMITH AT THE "
           "O'BRIEN GMBH OFFICE IN THE OLD TOWN HALL OF LONDON. "
        << "We met Mr. Smith at the O'Brien GmbH office in the old town hall of london. We met Mr. Smith at the "
           "O'Brien GmbH office in the old town hall of london. ";
    // Hangul units lie above 0x7FFF. The ligature ﬁ stays as written because its title form is two
    // letters and the length must be kept.
    QTest::newRow("units above 0x7FFF") << proper << "서울 tower and ﬁne dining" << "서울 Tower and ﬁne Dining";
    // "abcdefghijklmn " is 15 units, so the first Deseret pair sits on units 15 and 16 across the
    // block edge; only that pair, the first letter of the word, becomes capital.
    QTest::newRow("pair across a block") << proper << QString::fromUtf16(u"abcdefghijklmn \U00010428\U00010428\U00010428 abc")
                                         << QString::fromUtf16(u"Abcdefghijklmn \U00010400\U00010428\U00010428 Abc");
    // A lone low surrogate ends a word, so "def" takes a capital.
    QTest::newRow("lone low surrogate") << proper << QString::fromUtf16(u"abc\xDC00" u"def ghi")
                                        << QString::fromUtf16(u"Abc\xDC00" u"Def Ghi");
    QTest::newRow("lone high surrogate last") << sentence << QString::fromUtf16(u"abc def\xD800")
                                              << QString::fromUtf16(u"Abc def\xD800");
    // U+00A0 and U+3000 separate words like an ASCII space.
    QTest::newRow("spaces beyond ASCII") << proper << QString::fromUtf16(u"john\x00A0smith\x3000jones")
                                         << QString::fromUtf16(u"John\x00A0Smith\x3000Jones");
    // The combining acute stays with its base letter, so only "E" rises and "cole" is not treated
    // as a new word.
    QTest::newRow("combining mark") << proper << QString::fromUtf16(u"e\x0301" u"cole normale")
                                    << QString::fromUtf16(u"E\x0301" u"cole Normale");
}

void TestSmartCase::blockAndChunkEdges()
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
    // The lexicon must hold one list for every file in WordListFolder(), and each list must have
    // entries. At least 20 files guards against an empty or wrong folder.
    const auto& files = WordLexicon::instance().listFiles();
    const QStringList inFolder = QDir(WordListFolder()).entryList(QDir::Files);
    QVERIFY(inFolder.size() >= 20);
    QCOMPARE(qsizetype(files.size()), inFolder.size());
    for (const WordLexicon::ListFile& file : files)
        QVERIFY2(file.entries > 0, qPrintable(file.path));
    // Checks the lookup directly and then end to end, where "MACGREGOR" takes its written form
    // through CaseRule.
    QVERIFY(WordLexicon::instance().kindsOf(u"macgregor") & WrittenForm);
    QCOMPARE(CaseRule(CaseMode::Proper, smart()).apply(QStringLiteral("ROB ROY MACGREGOR")),
             QStringLiteral("Rob Roy MacGregor"));
}

// Every word of every list has a place in the look-up table of its own.
void TestSmartCase::everyListedWordFound_data()
{
    QTest::addColumn<QString>("path");
    for (const WordLexicon::ListFile& file : WordLexicon::instance().listFiles())
        QTest::newRow(qPrintable(file.path)) << file.path;
}

void TestSmartCase::everyListedWordFound()
{
    QFETCH(QString, path);

    // Reads each file the way the lists are written: trimmed lines, with blank lines and lines
    // starting with '#' skipped.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    int found = 0;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString word = line.trimmed();
        if (word.isEmpty() || word.startsWith(u'#'))
            continue;
        // Keys are small letters with U+2019 turned into an ASCII apostrophe; lookups are exact,
        // as "Gmbh" gives 0 below.
        const QString key = word.toLower().replace(QChar(0x2019), QChar(u'\''));
        QVERIFY2(WordLexicon::instance().kindsOf(key) != 0, qPrintable(key));
        ++found;
    }
    // A file holding only comments or blank lines fails here.
    QVERIFY(found > 0);
}

void TestSmartCase::wordListLookUps_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<quint32>("kinds");
    // A word can carry several kinds at once, combined as bits.
    QTest::newRow("legal form") << "gmbh" << quint32(WrittenForm | LegalForm);
    QTest::newRow("particle, first of a name") << "van" << quint32(Particle | PhraseStart);
    QTest::newRow("particle") << "der" << quint32(Particle);
    QTest::newRow("compass point") << "nw" << quint32(CompassPoint);
    // "glaxosmithkline" is the longest key at 15 units.
    QTest::newRow("longest key") << "glaxosmithkline" << quint32(WrittenForm | Brand);
    // Lookups match the whole key only: a prefix, one unit more, a different last unit, a capital,
    // a trailing null unit, an empty key, 16 units and a key longer than any key all give 0.
    QTest::newRow("a unit short") << "gmb" << quint32(0);
    QTest::newRow("a unit more") << "gmbhs" << quint32(0);
    QTest::newRow("last unit differs") << "gmbj" << quint32(0);
    QTest::newRow("capital") << "Gmbh" << quint32(0);
    QTest::newRow("null unit after") << QString::fromUtf16(u"gmbh\0", 5) << quint32(0);
    QTest::newRow("empty") << "" << quint32(0);
    QTest::newRow("16 units") << "abcdefghijklmnop" << quint32(0);
    QTest::newRow("longer than any key") << "glaxosmithklinegmbh" << quint32(0);
}

void TestSmartCase::wordListLookUps()
{
    QFETCH(QString, key);
    QFETCH(quint32, kinds);

    QCOMPARE(WordLexicon::instance().kindsOf(key), kinds);
    // find() returns an entry exactly when kindsOf is non-zero.
    QCOMPARE(WordLexicon::instance().find(key) != nullptr, kinds != 0);
}

// A padded key is read in full, but what follows its size does not count.
void TestSmartCase::paddedLookUpReadsOnlyTheKey_data()
{
    QTest::addColumn<QString>("padded");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("kinds");
    QTest::newRow("legal form") << "gmbhzzzzzzzzzzzz" << 4 << quint32(WrittenForm | LegalForm);
    QTest::newRow("its first three units") << "gmbhzzzzzzzzzzzz" << 3 << quint32(0);
    // "van" alone is a particle that starts names, while the first 8 units, "van dyke", form a
    // two-word phrase entry.
    QTest::newRow("first word of a name") << "van dyke to ship" << 3 << quint32(Particle | PhraseStart);
    QTest::newRow("a name of two words") << "van dyke to ship" << 8 << quint32(Phrase);
    QTest::newRow("longest key") << "glaxosmithkline " << 15 << quint32(WrittenForm | Brand);
}

void TestSmartCase::paddedLookUpReadsOnlyTheKey()
{
    QFETCH(QString, padded);
    QFETCH(int, size);
    QFETCH(quint32, kinds);

    // Each padded value is exactly maxKeyLength units, 16 here, so entryOf may read that many
    // units, yet only the first size units form the key.
    QCOMPARE(padded.size(), WordLexicon::maxKeyLength);
    QCOMPARE(WordLexicon::instance().entryOf(reinterpret_cast<const char16_t*>(padded.utf16()), size).kinds, kinds);
}

QTEST_GUILESS_MAIN(TestSmartCase)
#include "tst_smartcase.moc"
