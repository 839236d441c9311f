/*
 * Tests the five text case rules, reached through apply by a local rule number so that data rows
 * can name any of them. Worked examples run every rule on one input. Edge cases pin down
 * separators, one-to-one letter mapping, surrogate pairs and lone surrogates. Further tests check
 * that ApplyStoredRule follows the mode, that no rule changes the length of a text covering every
 * code point, and that a 40,000-character text is handled in full.
 */
#include "caserules.h"

#include <QTest>

namespace {

// Values 0 to 4 are also the numbers printed in row names such as "empty, rule 2".
enum Rule { Upper, Lower, Proper, Preview, Sentence };

// A number outside the enumeration falls through the switch and gives an empty string.
QString apply(int rule, const QString& text)
{
    switch (rule) {
    case Upper: return UpperCase(text);
    case Lower: return LowerCase(text);
    case Proper: return ProperCase(text);
    case Preview: return PreviewProperCase(text);
    case Sentence: return SentenceCase(text);
    }
    return {};
}

// Both lie above U+FFFF, so each is stored as a surrogate pair of two units; the capital is the
// upper case of the small letter.
const QString deseretSmall = QString::fromUtf16(u"\U00010428"); // 𐐨
const QString deseretCapital = QString::fromUtf16(u"\U00010400"); // 𐐀
// These are the two halves of deseretSmall: 0x10428 minus 0x10000 is 0x428, whose high ten bits
// give 0xD801 and whose low ten bits give 0xDC28. Used alone, each is a lone surrogate.
const QString loneHigh = QString(QChar(0xD801));
const QString loneLow = QString(QChar(0xDC28));

} // namespace

class TestCaseRules : public QObject
{
    Q_OBJECT

private slots:
    void workedExamples_data();
    void workedExamples();
    void edgeCases_data();
    void edgeCases();
    void storedRuleFollowsMode_data();
    void storedRuleFollowsMode();
    void lengthNeverChanges_data();
    void lengthNeverChanges();
    void longText_data();
    void longText();
};

void TestCaseRules::workedExamples_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("proper");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("sentence");

    // Proper lowers the rest of every word, so "mcdonald's" becomes "Mcdonald's", and the
    // apostrophe starts no new word. Sentence capitalises only the very first letter, not the one
    // after the full stop.
    QTest::newRow("apostrophes and full stop")
        << "hELLO wORLD. it's mcdonald's" << "HELLO WORLD. IT'S MCDONALD'S"
        << "hello world. it's mcdonald's" << "Hello World. It's Mcdonald's"
        << "Hello World. It's Mcdonald's" << "Hello world. it's mcdonald's";
    // The hyphen joins rather than separates, so "luc" stays lower case under proper.
    QTest::newRow("hyphen and apostrophe")
        << "jean-luc o'neil" << "JEAN-LUC O'NEIL" << "jean-luc o'neil" << "Jean-luc O'neil"
        << "Jean-luc O'neil" << "Jean-luc o'neil";
    // The bracket is the first character of the word "(x)", so x stays lower case.
    QTest::newRow("digit and bracket")
        << "2nd floor (x)" << "2ND FLOOR (X)" << "2nd floor (x)" << "2nd Floor (x)"
        << "2nd Floor (x)" << "2nd floor (x)";
    QTest::newRow("full stop")
        << "one.two" << "ONE.TWO" << "one.two" << "One.two" << "One.two" << "One.two";
    // Proper capitalises after both CR and LF, but preview only after CR, so "line two" keeps its
    // small l under preview.
    QTest::newRow("CR LF")
        << "line one\r\nline two" << "LINE ONE\r\nLINE TWO" << "line one\r\nline two"
        << "Line One\r\nLine Two" << "Line One\r\nline Two" << "Line one\r\nline two";
    QTest::newRow("tab")
        << "a\tb" << "A\tB" << "a\tb" << "A\tB" << "A\tB" << "A\tb";
    // Under sentence the leading space is the first character, so no letter is capitalised at all.
    QTest::newRow("leading space")
        << " space, abc" << " SPACE, ABC" << " space, abc" << " Space, Abc" << " Space, Abc"
        << " space, abc";
}

void TestCaseRules::workedExamples()
{
    QFETCH(QString, input);
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QFETCH(QString, proper);
    QFETCH(QString, preview);
    QFETCH(QString, sentence);

    QCOMPARE(UpperCase(input), upper);
    QCOMPARE(LowerCase(input), lower);
    QCOMPARE(ProperCase(input), proper);
    QCOMPARE(PreviewProperCase(input), preview);
    QCOMPARE(SentenceCase(input), sentence);
}

void TestCaseRules::edgeCases_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const QString nul(QChar(u'\0'));
    // NUL, tab, line feed, vertical tab, form feed, carriage return and space: all of these start
    // a new word under the proper rule.
    const QString allSeparators = nul + QStringLiteral("\t\n\v\f\r ");

    for (int rule : {Upper, Lower, Proper, Preview, Sentence})
        QTest::addRow("empty, rule %d", rule) << rule << QString() << QString();
    QTest::newRow("sentence, one letter") << int(Sentence) << "q" << "Q";
    QTest::newRow("proper, one letter") << int(Proper) << "q" << "Q";
    QTest::newRow("preview, one letter") << int(Preview) << "q" << "Q";

    QTest::newRow("proper, only separators") << int(Proper) << allSeparators << allSeparators;
    QTest::newRow("preview, only separators") << int(Preview) << allSeparators << allSeparators;
    // The paired rows show where proper and preview differ: proper breaks words at NUL, VT, FF and
    // LF, and preview at none of these, while both break at CR, tab and space.
    QTest::newRow("proper, NUL separates") << int(Proper) << "a" + nul + "b" << "A" + nul + "B";
    QTest::newRow("preview, NUL does not") << int(Preview) << "a" + nul + "b" << "A" + nul + "b";
    QTest::newRow("proper, VT FF LF separate") << int(Proper) << "a\vb\fc\nd" << "A\vB\fC\nD";
    QTest::newRow("preview, VT FF LF do not") << int(Preview) << "a\vb\fc\nd" << "A\vb\fc\nd";
    QTest::newRow("proper, CR alone") << int(Proper) << "a\rb" << "A\rB";
    QTest::newRow("preview, CR alone") << int(Preview) << "a\rb" << "A\rB";
    QTest::newRow("proper, double space") << int(Proper) << "a  b" << "A  B";
    QTest::newRow("preview, double space") << int(Preview) << "a  b" << "A  B";
    // A no-break space is not a separator, so "b" stays in the same word and is lowered.
    QTest::newRow("proper, no-break space does not separate")
        << int(Proper) << "a\u00A0b" << "A\u00A0b";
    QTest::newRow("proper, inner capitals lowered") << int(Proper) << "McDONALD" << "Mcdonald";
    // The quote is the word's first character, so the h after it is lowered.
    QTest::newRow("proper, capital not carried past a quote")
        << int(Proper) << "say \"hi\"" << "Say \"hi\"";
    QTest::newRow("sentence, later sentences and I lowered")
        << int(Sentence) << "yes. I SAW Paris! ok?" << "Yes. i saw paris! ok?";
    // The digit is the first character, and every letter after it is lowered.
    QTest::newRow("sentence, leading digit") << int(Sentence) << "1ST Place" << "1st place";

    // Every letter of the basic Latin alphabet, and the signs on either side of each run.
    QTest::newRow("upper, every basic letter")
        << int(Upper) << "@abcdefghijklmnopqrstuvwxyz[`{ ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        << "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[`{ ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QTest::newRow("lower, every basic letter")
        << int(Lower) << "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[`{ abcdefghijklmnopqrstuvwxyz"
        << "@abcdefghijklmnopqrstuvwxyz[`{ abcdefghijklmnopqrstuvwxyz";
    QTest::newRow("upper, accented") << int(Upper) << "élan ÿ" << "ÉLAN Ÿ";
    QTest::newRow("lower, accented") << int(Lower) << "ÉLAN Ÿ" << "élan ÿ";
    QTest::newRow("proper, accented") << int(Proper) << "éCOLE über" << "École Über";
    QTest::newRow("upper, Greek") << int(Upper) << "αβγ ωΣ" << "ΑΒΓ ΩΣ";
    // Simple mapping has no final-sigma context: every capital sigma becomes σ.
    QTest::newRow("lower, Greek sigma") << int(Lower) << "ΟΔΥΣΣΕΥΣ" << "οδυσσευσ";
    QTest::newRow("sentence, Greek") << int(Sentence) << "ωΜΕΓΑ" << "Ωμεγα";
    // Letters whose full mapping has more than one character keep their single unit.
    QTest::newRow("upper, sharp s and n-apostrophe") << int(Upper) << "straße ŉ" << "STRAßE ŉ";
    QTest::newRow("upper, ligature and iota") << int(Upper) << "ﬁΐ" << "ﬁΐ";
    // The Kelvin sign lowers to plain k, and long s raises to plain S, each one unit to one unit.
    QTest::newRow("lower, Kelvin sign") << int(Lower) << "\u212A" << "k";
    QTest::newRow("upper, long s") << int(Upper) << "\u017F" << "S";
    // ß has no single-unit capital, so the sentence rule leaves it as it is and still lowers the
    // A.
    QTest::newRow("sentence, sharp s first") << int(Sentence) << "ßA" << "ßa";
    // U+03F4 lower-cases to θ, whose capital is Θ, but its own capital is itself.
    QTest::newRow("sentence, first upper-cased from the original")
        << int(Sentence) << "\u03F4\u0398" << "\u03F4\u03B8";

    QTest::newRow("upper, Deseret pair") << int(Upper) << "a" + deseretSmall << "A" + deseretCapital;
    QTest::newRow("lower, Deseret pair") << int(Lower) << deseretCapital + "A" << deseretSmall + "a";
    // The pair after the space counts as one character and gets the capital; the pair after it is
    // lowered.
    QTest::newRow("proper, Deseret after space")
        << int(Proper) << "x " + deseretSmall + deseretCapital
        << "X " + deseretCapital + deseretSmall;
    // Preview treats tab as a separator, so the third pair is capitalised too.
    QTest::newRow("preview, Deseret first")
        << int(Preview) << deseretSmall + deseretCapital + "\t" + deseretSmall
        << deseretCapital + deseretSmall + "\t" + deseretCapital;
    QTest::newRow("sentence, Deseret first")
        << int(Sentence) << deseretSmall + deseretCapital + "B"
        << deseretCapital + deseretSmall + "b";
    // A lone surrogate is kept as it is, and the letters on either side are still mapped.
    QTest::newRow("upper, lone high surrogate") << int(Upper) << "a" + loneHigh + "b" << "A" + loneHigh + "B";
    QTest::newRow("upper, lone low surrogate") << int(Upper) << loneLow + "b" << loneLow + "B";
    // A low half before a high half is no pair, so both stay unchanged.
    QTest::newRow("upper, swapped pair") << int(Upper) << loneLow + loneHigh << loneLow + loneHigh;
    // A lone high surrogate first is the whole first character: the letter after it is lowered.
    QTest::newRow("sentence, lone high surrogate first")
        << int(Sentence) << loneHigh + "AB" << loneHigh + "ab";
    // A lone surrogate after a space takes the word's first place, so the b that follows it is
    // lowered.
    QTest::newRow("proper, lone high surrogate after space")
        << int(Proper) << "a " + loneHigh + "b" << "A " + loneHigh + "b";
    QTest::newRow("preview, lone low surrogate after space")
        << int(Preview) << "a " + loneLow + "b" << "A " + loneLow + "b";
}

void TestCaseRules::edgeCases()
{
    QFETCH(int, rule);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    QCOMPARE(apply(rule, input), expected);
}

void TestCaseRules::storedRuleFollowsMode_data()
{
    QTest::addColumn<CaseMode>("mode");
    QTest::addColumn<QString>("expected");

    // The stored proper rule capitalises after line feed, unlike the preview rule.
    QTest::newRow("upper") << CaseMode::Upper << "ONE\r\nTWO ÉTÉ";
    QTest::newRow("lower") << CaseMode::Lower << "one\r\ntwo été";
    QTest::newRow("proper") << CaseMode::Proper << "One\r\nTwo Été";
    QTest::newRow("sentence") << CaseMode::Sentence << "One\r\ntwo été";
}

void TestCaseRules::storedRuleFollowsMode()
{
    QFETCH(CaseMode, mode);
    QFETCH(QString, expected);

    // The input mixes CR LF, a space and accented capitals, so every mode's difference shows in
    // one string.
    QCOMPARE(ApplyStoredRule(mode, QStringLiteral("oNE\r\ntWO éTÉ")), expected);
}

void TestCaseRules::lengthNeverChanges_data()
{
    QTest::addColumn<int>("rule");
    for (int rule : {Upper, Lower, Proper, Preview, Sentence})
        QTest::addRow("rule %d", rule) << rule;
}

void TestCaseRules::lengthNeverChanges()
{
    QFETCH(int, rule);

    // Every code point, separated by spaces so that the word rules upper-case each one.
    QString everything;
    // Code points below 0x10000 take two units with their space and the rest take three, so
    // 0x110000 * 3 units are always enough.
    everything.reserve(0x110000 * 3);
    for (char32_t code = 0; code < 0x110000; ++code) {
        // Code points D800 to DFFF need no surrogates themselves, so each goes in as a single lone
        // surrogate unit.
        if (QChar::requiresSurrogates(code)) {
            everything.append(QChar(QChar::highSurrogate(code)));
            everything.append(QChar(QChar::lowSurrogate(code)));
        } else {
            everything.append(QChar(char16_t(code)));
        }
        everything.append(u' ');
    }

    const QString result = apply(rule, everything);
    // Equal length and the same surrogate positions at every index show that no character was
    // replaced by a form of different length.
    QCOMPARE(result.size(), everything.size());
    for (qsizetype index = 0; index < everything.size(); ++index) {
        // Comparing position by position means a pair split or merged anywhere is reported with
        // its index.
        if (everything.at(index).isSurrogate() != result.at(index).isSurrogate())
            QFAIL(qPrintable(QStringLiteral("surrogate moved at %1").arg(index)));
    }
}

void TestCaseRules::longText_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // 8000 copies of five characters make 40,000.
    const QString words = QStringLiteral("wORD ").repeated(8000); // 40,000 characters
    QTest::newRow("upper") << int(Upper) << words << QStringLiteral("WORD ").repeated(8000);
    QTest::newRow("lower") << int(Lower) << words << QStringLiteral("word ").repeated(8000);
    QTest::newRow("proper") << int(Proper) << words << QStringLiteral("Word ").repeated(8000);
    QTest::newRow("preview") << int(Preview) << words << QStringLiteral("Word ").repeated(8000);
    // Only the first character of the whole text is capitalised; the other 7999 words stay lower
    // case.
    QTest::newRow("sentence")
        << int(Sentence) << words << "W" + QStringLiteral("word ").repeated(8000).mid(1);
}

void TestCaseRules::longText()
{
    QFETCH(int, rule);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    // Guards the data: the input must really be 40,000 units long.
    QCOMPARE(input.size(), 40000);
    QCOMPARE(apply(rule, input), expected);
}

QTEST_GUILESS_MAIN(TestCaseRules)
#include "tst_caserules.moc"
