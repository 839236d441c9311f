// Drives one change run on an embedded database as the program does, for a test that kills it
// part-way: velquor_changehelper DATABASE PIECE_ROWS BATCHES [step]. After BATCHES batches are
// committed it writes "paused" and waits at the start of the next piece; the change log goes to
// $XDG_STATE_HOME as the program's does. Each committed batch is written out as "committed N";
// with "step" the run then waits for a line on its input before it goes on, so that a test can
// act between two batches without racing the next one.

#include "changeengine.h"
#include "sqlitefixture.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

class PausingObserver : public ChangeObserver {
public:
    PausingObserver(int batches, bool step) : m_batches(batches), m_step(step) {}

    bool rowStarting(qsizetype, qsizetype) override
    {
        if (m_committed >= m_batches) {
            std::printf("paused\n");
            std::fflush(stdout);
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        }
        return true;
    }
    void rowFailed(qsizetype, const QString&) override {}
    void batchCommitted() override
    {
        std::printf("committed %d\n", ++m_committed);
        std::fflush(stdout);
        if (m_step) {
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                std::exit(3);
        }
    }

private:
    int m_batches;
    bool m_step;
    int m_committed = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && !(args.size() == 5 && args[4] == QLatin1String("step"))) {
        std::fprintf(stderr, "usage: velquor_changehelper DATABASE PIECE_ROWS BATCHES [step]\n");
        return 2;
    }
    SqliteFixture::InstallDriverList();
    ChangeEngine engine(SqliteFixture::detailsFor(args[1]), {QStringLiteral("People"), QStringLiteral("Name"), CaseMode::Upper});
    engine.setPieceRows(args[2].toLongLong());
    PausingObserver observer(args[3].toInt(), args.size() == 5);
    try {
        engine.open();
        engine.readColumn();
        engine.run(observer);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.description()));
        return 1;
    }
    std::printf("done\n");
    return 0;
}
