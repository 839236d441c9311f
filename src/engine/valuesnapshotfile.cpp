/*
 * Keeps a private SQLite file that the run's connection fills with distinct texts and that this
 * object reads back, read-only, by ranges of id. create makes the owner-only folder, clears files
 * left by ended processes, then makes and opens the file. read reuses one prepared statement
 * across chunks, and the destructor closes the file and deletes it.
 */
#include "valuesnapshotfile.h"

#include "changejournal.h"
#include "database.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("values-");
const QString kSuffix = QStringLiteral(".sqlite");

// Files of this kind whose program has ended: "values-<process>-<random>.sqlite".
void RemoveOrphans(const QDir& folder)
{
    const QStringList names = folder.entryList({kPrefix + QLatin1Char('*') + kSuffix}, QDir::Files);
    for (const QString& name : names) {
        bool isNumber = false;
        // The process number is the text between the prefix and the next dash, for example 1234
        // from values-1234-x.sqlite.
        const qint64 process = name.mid(kPrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&isNumber);
        // Signal 0 only tests whether the process exists. A file is removed only when no such
        // process exists, not when the test is merely refused.
        if (isNumber && process > 0 && ::kill(pid_t(process), 0) != 0 && errno == ESRCH)
            QFile::remove(folder.filePath(name));
    }
}

}  // namespace

ValueSnapshotFile::ValueSnapshotFile(QString path, QString chunkStatement)
    : m_path(std::move(path))
    , m_chunkStatement(std::move(chunkStatement))
{
}

std::unique_ptr<ValueSnapshotFile> ValueSnapshotFile::create(const QString& folder, const QString& chunkStatement)
{
    if (!MakeOwnerOnlyFolder(folder))
        throw DbError(QStringLiteral("The folder %1 could not be made.").arg(QDir::toNativeSeparators(folder)));
    RemoveOrphans(QDir(folder));
    const OwnerOnlyFile file = CreateOwnerOnlyFile(folder, kPrefix + QString::number(qint64(::getpid())), kSuffix);
    if (!file.error.isEmpty())
        throw DbError(QStringLiteral("The file %1 could not be made: %2")
                          .arg(QDir::toNativeSeparators(file.path), file.error));
    std::unique_ptr<ValueSnapshotFile> snapshot(new ValueSnapshotFile(file.path, chunkStatement));
    // If opening fails, fail() throws, and destroying the unique pointer closes the handle and
    // removes the file.
    if (sqlite3_open_v2(QFile::encodeName(snapshot->m_path).constData(), &snapshot->m_db, SQLITE_OPEN_READONLY,
                        nullptr)
        != SQLITE_OK)
        snapshot->fail();
    // The run's connection writes the file only between reads; should a read ever meet that
    // writing, it waits for it rather than failing the run.
    sqlite3_busy_timeout(snapshot->m_db, 10000);
    return snapshot;
}

ValueSnapshotFile::~ValueSnapshotFile()
{
    // Both calls do nothing on a null handle, so they also work for an object whose open or
    // prepare failed.
    sqlite3_finalize(m_chunk);
    sqlite3_close_v2(m_db);
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

void ValueSnapshotFile::fail() const
{
    throw DbError(QStringLiteral("The distinct texts could not be read back from %1: %2")
                      .arg(QDir::toNativeSeparators(m_path),
                           m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory")));
}

void ValueSnapshotFile::read(qint64 firstId, qint64 lastId,
                             const std::function<void(QStringView text, qint64 rows)>& value)
{
    // Prepared at the first read, once the run's connection has made the table.
    if (!m_chunk
        && sqlite3_prepare16_v2(m_db, m_chunkStatement.utf16(), int(m_chunkStatement.size() * 2), &m_chunk, nullptr)
               != SQLITE_OK)
        fail();
    sqlite3_bind_int64(m_chunk, 1, firstId);
    sqlite3_bind_int64(m_chunk, 2, lastId);
    int rc;
    while ((rc = sqlite3_step(m_chunk)) == SQLITE_ROW) {
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(m_chunk, 0));
        // The byte count is asked for after the text, as SQLite's conversion rules require. The
        // view points into SQLite's buffer and holds only during the call, so value must copy
        // whatever it keeps.
        const qsizetype characters = sqlite3_column_bytes16(m_chunk, 0) / 2;
        value(QStringView(text, characters), sqlite3_column_int64(m_chunk, 1));
    }
    // Reset at once: no read stays open on the file between chunks.
    sqlite3_reset(m_chunk);
    if (rc != SQLITE_DONE)
        fail();
}
