/*
 * Tests ModeFromCaption, which finds a case mode word anywhere in a caption, ignoring case, and
 * gives no mode when there is none. When several mode words appear, the rows show a fixed priority
 * that ignores their position: upper, then lower, then proper, then sentence.
 */
#include "casemode.h"

#include <QTest>

class TestCaseMode : public QObject
{
    Q_OBJECT

private slots:
    void modeFromCaption_data();
    void modeFromCaption();
};

void TestCaseMode::modeFromCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("expected"); // a CaseMode, or -1 for none

    const int none = -1;
    QTest::newRow("UPPER CASE") << "UPPER CASE" << int(CaseMode::Upper);
    QTest::newRow("lower case") << "lower case" << int(CaseMode::Lower);
    QTest::newRow("Proper Case") << "Proper Case" << int(CaseMode::Proper);
    QTest::newRow("Sentence case") << "Sentence case" << int(CaseMode::Sentence);
    QTest::newRow("mixed case upper") << "uPpEr" << int(CaseMode::Upper);
    // "UPPER" inside "SUPPERTIME" is enough, because the word may sit inside another word.
    QTest::newRow("word inside another") << "SUPPERTIME" << int(CaseMode::Upper);
    QTest::newRow("mixed case sentence") << "sENTENCE" << int(CaseMode::Sentence);
    QTest::newRow("upper wins over lower") << "lower or UPPER" << int(CaseMode::Upper);
    QTest::newRow("lower wins over proper") << "Proper, then lower" << int(CaseMode::Lower);
    QTest::newRow("proper wins over sentence") << "Sentence Proper" << int(CaseMode::Proper);
    QTest::newRow("empty") << "" << none;
    QTest::newRow("no mode word") << "Title Case" << none;
    QTest::newRow("word broken by space") << "UPP ER" << none;
    QTest::newRow("word cut short") << "Sentenc" << none;
    // Long s has no simple lower-case form of its own, so it never reads as "s".
    QTest::newRow("long s is not s") << "\u017Fentence" << none;
    // Ignoring case does not map an accented letter to its plain one, so "PropÉr" names no mode.
    QTest::newRow("accented e is not e") << "Prop\u00C9r" << none;
}

void TestCaseMode::modeFromCaption()
{
    QFETCH(QString, caption);
    QFETCH(int, expected);

    const std::optional<CaseMode> mode = ModeFromCaption(caption);
    // A missing mode must match -1 exactly; the value is compared only when one was found.
    QCOMPARE(mode.has_value(), expected >= 0);
    if (mode)
        QCOMPARE(int(*mode), expected);
}

QTEST_GUILESS_MAIN(TestCaseMode)
#include "tst_casemode.moc"
