// Times the change run's statement loop on the embedded engine through ODBC, exactly as the
// window drives it (without the window), against one set-based UPDATE of the same column.
//
//   velquor_bench [rows ...] [--key|--no-key|--both] [--limit SECONDS]
//
// Prints one line per size and table kind: seconds, rows per second and the ratio to the
// set-based floor measured in the same run.

#include "changeengine.h"
#include "sqlitefixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

// Stops the run once it has taken longer than the limit, remembering how far it got.
class TimedObserver : public ChangeObserver {
public:
    explicit TimedObserver(double limitSeconds) : m_limitMs(qint64(limitSeconds * 1000)) { m_clock.start(); }

    bool rowStarting(qsizetype index, qsizetype) override
    {
        m_started = index;
        return m_clock.elapsed() <= m_limitMs;
    }
    void rowFailed(qsizetype index, const QString& description) override
    {
        std::fprintf(stderr, "row %lld rejected: %s\n", qlonglong(index), qPrintable(description));
    }
    qsizetype started() const { return m_started; }

private:
    QElapsedTimer m_clock;
    qint64 m_limitMs;
    qsizetype m_started = 0;
};

void MakeTable(const QString& path, qsizetype rows, bool withKey)
{
    QFile::remove(path);
    SqliteFixture::exec(path, {
        withKey ? QStringLiteral("CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT, City TEXT)")
                : QStringLiteral("CREATE TABLE People (Name TEXT, City TEXT)"),
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                       "INSERT INTO People (Name, City) SELECT "
                       "printf('%s mcDONALD-%d o''neil', CASE x % 3 WHEN 0 THEN 'jEAN-luc' WHEN 1 THEN 'MARÍA josé' "
                       "ELSE 'anna smith' END, x), 'oslo' FROM n")
            .arg(rows),
    });
}

double Seconds(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SqliteFixture::InstallDriverList();

    QList<qsizetype> sizes;
    QList<bool> keys{true, false};
    double limit = 60;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--key")
            keys = {true};
        else if (args[i] == "--no-key")
            keys = {false};
        else if (args[i] == "--both")
            keys = {true, false};
        else if (args[i] == "--limit" && i + 1 < args.size())
            limit = args[++i].toDouble();
        else
            sizes << args[i].toLongLong();
    }
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};

    SqliteFixture fixture;
    std::printf("%-9s %-6s %10s %10s %12s %10s %9s  %s\n", "rows", "key", "seconds", "read s", "rows/s", "floor s",
                "ratio", "note");
    for (const bool withKey : keys) {
        for (const qsizetype rows : sizes) {
            const QString path = fixture.databasePath(QStringLiteral("bench.db"));

            MakeTable(path, rows, withKey);
            QElapsedTimer floorClock;
            floorClock.start();
            SqliteFixture::exec(path, {QStringLiteral("UPDATE People SET Name = upper(Name)")});
            const double floor = Seconds(floorClock);

            MakeTable(path, rows, withKey);
            ChangeEngine engine(SqliteFixture::detailsFor(path), {QStringLiteral("People"), QStringLiteral("Name"), CaseMode::Upper});
            TimedObserver observer(limit);
            QElapsedTimer clock;
            clock.start();
            engine.open();
            engine.readColumn();
            const double readSeconds = Seconds(clock);
            const bool finished = engine.run(observer);
            double seconds = Seconds(clock);
            QString note;
            if (!finished) {
                const qsizetype done = qMax<qsizetype>(observer.started(), 1);
                seconds = seconds * double(rows) / double(done);
                note = QStringLiteral("stopped after %1 rows; extrapolated linearly (a lower bound)").arg(done);
            }
            std::printf("%-9lld %-6s %10.3f %10.3f %12.0f %10.4f %9.1f  %s\n", qlonglong(rows), withKey ? "yes" : "no",
                        seconds, readSeconds, double(rows) / seconds, floor, seconds / floor, qPrintable(note));
            std::fflush(stdout);
        }
    }
    return 0;
}
