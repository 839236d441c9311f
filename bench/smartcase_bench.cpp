// Smart capitals: how many values of the data file each mode writes exactly, with Smart
// capitals off and on, and how long Proper Case takes over a million generated values.
//
//   velquor_smartcase_bench [--data FILE] [--values N] [--rounds N] [--misses] [--only smart|today|sentence]
//
// --misses lists the rows that Smart capitals does not write exactly; --only times one rule;
// each time is the best of --rounds rounds (3).

#include "caserule.h"
#include "caserules.h"
#include "smartcasedata.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>
#include <random>

namespace {

// For each of Proper and Sentence, counts the data rows of that mode and how many of them each
// rule writes exactly as expected, so each percentage is of that mode's rows only; for example 200
// Proper rows of which 150 come out exact give 75.0%.
void printShares(const QList<SmartCaseRow>& rows, bool listMisses)
{
    std::printf("%-10s %6s %12s %12s\n", "mode", "values", "smart off", "smart on");
    for (CaseMode mode : {CaseMode::Proper, CaseMode::Sentence}) {
        const CaseRule plain(mode);
        // This rule differs from the plain one only by the options {true, false, {}}, so the two
        // columns compare the same mode with and without them.
        const CaseRule smart(mode, CaseOptions{true, false, {}});
        int count = 0, plainExact = 0, smartExact = 0;
        for (const SmartCaseRow& row : rows) {
            // Rows of any other mode count toward neither mode's figures.
            if (row.mode != mode)
                continue;
            ++count;
            // The comparison adds 1 when the value comes out exact and 0 otherwise.
            plainExact += plain.apply(row.input) == row.expected;
            const QString written = smart.apply(row.input);
            smartExact += written == row.expected;
            // Only the smart rule's misses are listed, each with its line in the data file so it
            // can be found there.
            if (listMisses && written != row.expected)
                std::printf("  miss, line %d: %s -> %s (expected %s)\n", row.line, qPrintable(row.input),
                            qPrintable(written), qPrintable(row.expected));
        }
        // A mode with no rows in the file gets no line, which also keeps the percentages below
        // from dividing by zero.
        if (count == 0)
            continue;
        std::printf("%-10s %6d %11.1f%% %11.1f%%\n", mode == CaseMode::Proper ? "Proper" : "Sentence", count,
                    100.0 * plainExact / count, 100.0 * smartExact / count);
    }
}

// Values of exactly 40 characters made of names, companies and addresses, a third each in
// capitals, in small letters and as typed.
QStringList generateValues(qsizetype count)
{
    // All the words are in small letters, so the values left as picked stay in small letters.
    static const char* const words[] = {
        "john", "mary-kate", "o'brien", "mccarthy", "macgregor", "van", "der", "berg", "de", "la",
        "street", "42nd", "suite", "12c", "po", "box", "ltd", "gmbh", "nasa", "and", "of", "the",
        "pius", "xii", "hsbc", "holdings", "plc", "london", "sw1a", "2aa", "domino's", "pizza",
        "müller", "straße", "istanbul", "www.example.com", "jean-luc", "d'arc", "inc.", "dr.",
        "avenue", "nw", "smith", "johnson", "williams", "brown", "garcía", "road", "high", "lane"};
    // The fixed seed makes every run generate the same values, so times from different runs
    // compare.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    QStringList values;
    values.reserve(count);
    for (qsizetype index = 0; index < count; ++index) {
        QString value;
        // Words are added until the value reaches at least 40 characters and are then cut to
        // exactly 40, which can split the last word; a value that reaches 43 loses its last 3
        // characters.
        while (value.size() < 40) {
            if (!value.isEmpty())
                value.append(u' ');
            value.append(QString::fromUtf8(words[pick(random)]));
        }
        value.truncate(40);
        // By index: 0, 3, 6 … go to capitals, 1, 4, 7 … to Proper Case, and 2, 5, 8 … stay as
        // picked.
        if (index % 3 == 0)
            value = UpperCase(value);
        else if (index % 3 == 1)
            value = ProperCase(value);
        values.append(value);
    }
    return values;
}

// The best of a few rounds, since other work on the machine only ever adds time.
template <typename Rule>
void timeRule(const char* name, const QStringList& values, int rounds, Rule rule)
{
    // Both figures come from the round with the least processor time; the elapsed time printed is
    // that round's, not necessarily the least elapsed.
    double processor = 0, seconds = 0;
    qsizetype capitals = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const std::clock_t processorStart = std::clock();
        // The count is reset each round, so the printed number is one round's count and not a sum
        // over rounds.
        capitals = 0;
        for (const QString& value : values) {
            const QString written = rule(value);
            capitals += written.isEmpty() ? 0 : written.at(0).isUpper();
        }
        // std::clock counts this process's processor time, so time spent waiting on other work
        // weighs less here than in the elapsed time.
        const double roundProcessor = double(std::clock() - processorStart) / CLOCKS_PER_SEC;
        if (round == 0 || roundProcessor < processor) {
            processor = roundProcessor;
            seconds = clock.nsecsElapsed() / 1e9;
        }
    }
    // The time per value is processor time over the number of values; 0.5 s over 1,000,000 values
    // prints 500 ns.
    std::printf("%-28s %7.3f s processor %7.3f s elapsed %6.0f ns a value  (%lld start with a capital)\n", name,
                processor, seconds, processor * 1e9 / double(values.size()), qlonglong(capitals));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The default data file comes from a macro set when the program is built.
    QString dataPath = QStringLiteral(VELQUOR_SMARTCASE_DATA);
    qsizetype count = 1000000;
    bool listMisses = false;
    int rounds = 3;
    QString only;
    const QStringList arguments = app.arguments();
    // Unknown arguments, and an option given without its value, are ignored.
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        if (arguments.at(index) == u"--data" && index + 1 < arguments.size())
            dataPath = arguments.at(++index);
        else if (arguments.at(index) == u"--values" && index + 1 < arguments.size())
            count = arguments.at(++index).toLongLong();
        else if (arguments.at(index) == u"--rounds" && index + 1 < arguments.size())
            rounds = qMax(1, arguments.at(++index).toInt());
        else if (arguments.at(index) == u"--misses")
            listMisses = true;
        else if (arguments.at(index) == u"--only" && index + 1 < arguments.size())
            only = arguments.at(++index);
    }

    QList<SmartCaseRow> rows;
    QString error;
    // A data file that cannot be read ends the program with 1 before any timing starts.
    if (!ReadSmartCaseRows(dataPath, &rows, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("Share written exactly as in %s:\n", qPrintable(dataPath));
    printShares(rows, listMisses);

    const QStringList values = generateValues(count);
    std::printf("\n%lld values of 40 characters, one core:\n", qlonglong(values.size()));
    const CaseRule smartProper(CaseMode::Proper, CaseOptions{true, false, {}});
    const CaseRule smartSentence(CaseMode::Sentence, CaseOptions{true, false, {}});
    smartProper.apply(values.first()); // reads the word lists before the clock starts
    // Without --only all three rules are timed; a value other than these three times none.
    if (only.isEmpty() || only == u"smart")
        timeRule("Proper Case, smart", values, rounds, [&](const QString& value) { return smartProper.apply(value); });
    if (only.isEmpty() || only == u"today")
        timeRule("Proper Case, today's rule", values, rounds, [](const QString& value) { return ProperCase(value); });
    if (only.isEmpty() || only == u"sentence")
        timeRule("Sentence case, smart", values, rounds, [&](const QString& value) { return smartSentence.apply(value); });
    return 0;
}
