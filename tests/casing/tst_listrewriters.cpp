/*
 * Tests the list rewriters, which rewrite every entry of an EntryList with one case rule. They run
 * against RecordingList, an in-memory list that counts size reads, records the index of each write
 * and can fail or grow during writes. The tests check the rule applied for each mode, whether
 * called by name or through RewriteList. They also check that the size is read once and each index
 * written once in order, and how a failure or a growing list changes that.
 */
#include "listrewriters.h"

#include <QTest>

#include <stdexcept>

namespace {

// An in-memory list that counts how often its size is asked for and records every write.
class RecordingList : public EntryList
{
public:
    explicit RecordingList(QStringList entries) : entries(std::move(entries)) {}

    qsizetype count() const override
    {
        // Counts each call; the tests expect exactly one per rewrite, however long the list.
        ++countReads;
        return entries.size();
    }
    QString text(qsizetype index) const override { return entries.at(index); }
    void setText(qsizetype index, const QString& text) override
    {
        // Throws before any change, so the failing entry and those after it keep their old text.
        if (index == failAt)
            throw std::runtime_error("list control failed");
        writes.append(index);
        entries[index] = text;
        // Growing the list while it is rewritten must not make the rewriter visit more entries.
        if (growOnWrite)
            entries.append(QStringLiteral("added"));
    }

    QStringList entries;
    QList<qsizetype> writes;
    // Mutable because count() is const and still has to count.
    mutable int countReads = 0;
    // -1 matches no index, so by default no write fails.
    qsizetype failAt = -1;
    bool growOnWrite = false;
};

// The indexes 0 to count - 1 in order, the write sequence expected when every entry is rewritten
// once.
QList<qsizetype> indexesUpTo(qsizetype count)
{
    QList<qsizetype> indexes;
    for (qsizetype index = 0; index < count; ++index)
        indexes.append(index);
    return indexes;
}

} // namespace

class TestListRewriters : public QObject
{
    Q_OBJECT

private slots:
    void rewritesEveryEntry_data();
    void rewritesEveryEntry();
    void emptyList();
    void countReadOnce();
    void failureStopsAtEntry();
    void longList();
};

void TestListRewriters::rewritesEveryEntry_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("byMode");
    QTest::addColumn<QStringList>("expected");

    const QStringList upper{"LINE ONE\r\nLINE TWO", "A\tB", "", "ALREADY", "ÉTÉ"};
    const QStringList lower{"line one\r\nline two", "a\tb", "", "already", "été"};
    // The preview's proper rule does not capitalise after the line feed of CR LF.
    const QStringList proper{"Line One\r\nline Two", "A\tB", "", "Already", "Été"};
    const QStringList sentence{"Line one\r\nline two", "A\tb", "", "Already", "Été"};
    // Each mode runs twice, once through its named function and once through RewriteList, with the
    // same expected entries.
    for (bool byMode : {false, true}) {
        const char* how = byMode ? "RewriteList" : "named";
        QTest::addRow("upper, %s", how) << int(CaseMode::Upper) << byMode << upper;
        QTest::addRow("lower, %s", how) << int(CaseMode::Lower) << byMode << lower;
        QTest::addRow("proper, %s", how) << int(CaseMode::Proper) << byMode << proper;
        QTest::addRow("sentence, %s", how) << int(CaseMode::Sentence) << byMode << sentence;
    }
}

void TestListRewriters::rewritesEveryEntry()
{
    QFETCH(int, mode);
    QFETCH(bool, byMode);
    QFETCH(QStringList, expected);

    const QStringList before{"lINE oNE\r\nlINE tWO", "a\tB", "", "Already", "éTÉ"};
    RecordingList list(before);
    if (byMode) {
        RewriteList(CaseMode(mode), list);
    } else {
        switch (CaseMode(mode)) {
        case CaseMode::Upper: UpperCaseList(list); break;
        case CaseMode::Lower: LowerCaseList(list); break;
        case CaseMode::Proper: ProperCaseList(list); break;
        case CaseMode::Sentence: SentenceCaseList(list); break;
        }
    }

    QCOMPARE(list.entries, expected);
    // Unchanged entries (the empty one, and "Already" in proper and sentence mode) are written too.
    QCOMPARE(list.writes, indexesUpTo(before.size()));
    // A single size read means the rewriter does not ask again for each entry.
    QCOMPARE(list.countReads, 1);
}

void TestListRewriters::emptyList()
{
    RecordingList list({});
    SentenceCaseList(list);
    QCOMPARE(list.countReads, 1);
    QVERIFY(list.writes.isEmpty());
    QVERIFY(list.entries.isEmpty());
}

void TestListRewriters::countReadOnce()
{
    RecordingList list({"a b", "c d", "e f"});
    list.growOnWrite = true;
    // Each write adds an entry, yet only the three entries present at the start are rewritten, and
    // the added ones stay as they are.
    ProperCaseList(list);
    QCOMPARE(list.countReads, 1);
    QCOMPARE(list.writes, indexesUpTo(3));
    QCOMPARE(list.entries, QStringList({"A B", "C D", "E F", "added", "added", "added"}));
}

void TestListRewriters::failureStopsAtEntry()
{
    RecordingList list({"one", "two", "three", "four"});
    list.failAt = 2;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, UpperCaseList(list));
    // Entries 0 and 1 were rewritten before the throw at entry 2; the exception leaves them
    // upper-cased, and nothing after it runs.
    QCOMPARE(list.entries, QStringList({"ONE", "TWO", "three", "four"}));
}

void TestListRewriters::longList()
{
    QStringList entries;
    for (int index = 0; index < 40000; ++index)
        entries.append(QStringLiteral("entry %1 x").arg(index));
    RecordingList list(entries);

    ProperCaseList(list);

    QCOMPARE(list.countReads, 1);
    QCOMPARE(list.writes, indexesUpTo(40000));
    // 32767 is the largest signed 16-bit value, and the last index, 39999, lies beyond it.
    QCOMPARE(list.entries.at(32767), QStringLiteral("Entry 32767 X"));
    QCOMPARE(list.entries.last(), QStringLiteral("Entry 39999 X"));
}

QTEST_GUILESS_MAIN(TestListRewriters)
#include "tst_listrewriters.moc"
