/*
 * Keeps one run's change log in an SQLite file and reads it back for an undo. create() makes the
 * owner-only folder and file, prunes older logs, and writes the `run` header row and the empty
 * `batches` table in one transaction. During a run, begin() opens a write transaction and works
 * out the next batch id and row number; add() buffers rows in a JournalRows that flush() writes as
 * one blob per batch or per kPackedBytes; forget() rewrites this batch's blobs; commit() raises
 * the `logged` count in the same transaction. An undo reads rows through batchRanges() and
 * rowsAfter(), and markUndone() sets a bit per row and raises `undone`.
 */
#include "changejournal.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>

#include <sqlite3.h>

namespace {

// SQLite counts the memory it uses behind one lock for the whole process, taken at every
// allocation. A run works on three threads that all go through SQLite on the embedded engine
// (the run's connection, the one reading ahead, and the change log), so they queued for that
// lock; nothing in the program reads the count. It can only be set before SQLite starts, hence
// here, as the program is loaded; set later, it is refused and nothing changes.
[[maybe_unused]] const int kMemoryNotCounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// Bumped when the layout of the log changes; a log of another layout is not read.
constexpr int kFormat = 1;
// sqlite3_busy_timeout makes a statement that meets a lock held by another connection retry for up
// to this long before it fails as busy.
constexpr int kBusyMilliseconds = 10000;
// create() builds file names from this prefix and kSuffix, and list() filters by them, so changing
// either hides existing logs from newest(), supersedeAll() and pruning.
const QString kPrefix = QStringLiteral("change-");
const QString kSuffix = QStringLiteral(".sqlite");

// The text kept in the `mode` column; ModeNamed() turns it back.
const char* ModeName(CaseMode mode)
{
    switch (mode) {
    case CaseMode::Upper: return "upper";
    case CaseMode::Lower: return "lower";
    case CaseMode::Proper: return "proper";
    case CaseMode::Sentence: return "sentence";
    }
    return "upper";
}

// Any stored text that matches no ModeName() reads as Upper instead of failing.
CaseMode ModeNamed(const QString& name)
{
    for (const CaseMode mode : {CaseMode::Upper, CaseMode::Lower, CaseMode::Proper, CaseMode::Sentence}) {
        if (name == QLatin1String(ModeName(mode)))
            return mode;
    }
    return CaseMode::Upper;
}

// Fetches the text before its byte count, because SQLite converts the value on the first call and
// bytes16 then gives the UTF-16 length; halving bytes gives QChars. A NULL column gives a null
// QString.
QString Text16(sqlite3_stmt* statement, int column)
{
    const void* text = sqlite3_column_text16(statement, column);
    const int bytes = sqlite3_column_bytes16(statement, column);
    return text ? QString(reinterpret_cast<const QChar*>(text), bytes / 2) : QString();
}

void BindText(sqlite3_stmt* statement, int index, QStringView text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the step.
    sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

// Stored as compact JSON; OptionsFrom() reads missing or malformed keys as false or empty, so bad
// text yields default options rather than an error.
QString OptionsText(const CaseOptions& options)
{
    QJsonObject object;
    object.insert(QStringLiteral("smartCapitals"), options.smartCapitals);
    object.insert(QStringLiteral("onlyUniformCase"), options.onlyUniformCase);
    object.insert(QStringLiteral("keepAsWritten"), QJsonArray::fromStringList(options.keepAsWritten));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

CaseOptions OptionsFrom(const QString& text)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    CaseOptions options;
    options.smartCapitals = object.value(QStringLiteral("smartCapitals")).toBool();
    options.onlyUniformCase = object.value(QStringLiteral("onlyUniformCase")).toBool();
    for (const QJsonValue& word : object.value(QStringLiteral("keepAsWritten")).toArray())
        options.keepAsWritten << word.toString();
    return options;
}

// Frees a prepared statement when it goes.
struct Finalize {
    sqlite3_stmt* statement;
    ~Finalize() { sqlite3_finalize(statement); }
};

}  // namespace

QString ChangeJournalFolder()
{
    // A relative XDG_STATE_HOME is ignored as well as an empty one, and the home fallback is used.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/Tavrenix/Velquor"));
}

ChangeJournal::ChangeJournal(QString path, sqlite3* db)
    : m_path(std::move(path))
    , m_db(db)
{
}

ChangeJournal::~ChangeJournal()
{
    // Also closes the handle of a failed open, since openFile() builds the object before it checks
    // the result.
    sqlite3_close_v2(m_db);
}

void ChangeJournal::fail(const QString& what) const
{
    // Takes sqlite3_errmsg for the connection's latest call, so it must come right after the call
    // that failed.
    throw JournalError(QStringLiteral("The change log %1 could not be %2: %3")
                           .arg(QDir::toNativeSeparators(m_path), what, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void ChangeJournal::exec(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("written"));
}

sqlite3_stmt* ChangeJournal::prepare(const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    // The length is passed in bytes: two per UTF-16 unit.
    if (sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * 2), &statement, nullptr) != SQLITE_OK)
        fail(QStringLiteral("read"));
    return statement;
}

bool MakeOwnerOnlyFolder(const QString& folder)
{
    // Sets the mode after mkpath, so an existing folder is tightened to owner-only too.
    return QDir().mkpath(folder)
           && QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

OwnerOnlyFile CreateOwnerOnlyFile(const QString& folder, const QString& stem, const QString& suffix)
{
    OwnerOnlyFile made;
    // The random 32-bit value is written as 8 zero-padded hex digits, e.g. 0x1a2b gives
    // "-00001a2b"; NewOnly fails on an existing name, so a clash is an error instead of a reused
    // file.
    made.path = QDir(folder).filePath(
        stem + QStringLiteral("-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) + suffix);
    QFile file(made.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        made.error = file.errorString();
    return made;
}

std::unique_ptr<ChangeJournal> ChangeJournal::create(const QString& folder, const JournalHeader& header)
{
    if (!MakeOwnerOnlyFolder(folder)) {
        throw JournalError(QStringLiteral("The folder of the change logs %1 could not be made.")
                               .arg(QDir::toNativeSeparators(folder)));
    }
    // list() is newest first, so keeping the first kKeptRuns - 1 leaves room for the new log: with
    // 12 older logs, indices 9 to 11 are removed and 9 remain, plus this one makes 10.
    const QStringList older = list(folder);
    for (qsizetype i = kKeptRuns - 1; i < older.size(); ++i)
        remove(older[i]);

    const OwnerOnlyFile file = CreateOwnerOnlyFile(
        folder, kPrefix + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), kSuffix);
    if (!file.error.isEmpty())
        throw JournalError(QStringLiteral("The change log %1 could not be made: %2")
                               .arg(QDir::toNativeSeparators(file.path), file.error));
    std::unique_ptr<ChangeJournal> journal = openFile(file.path);
    journal->m_header = header;
    // A new log is always the last change, whatever the header passed in says.
    journal->m_header.superseded = false;
    // Tables and header row are made in one transaction; a file whose transaction failed has no
    // `run` row and readHeader() rejects it.
    journal->exec("BEGIN");
    journal->exec("CREATE TABLE run (format INTEGER, server TEXT, port TEXT, database TEXT, local INTEGER, "
                  "schema_name TEXT, table_name TEXT, field TEXT, mode TEXT, options TEXT, key_columns TEXT, started TEXT, "
                  "superseded INTEGER, changed_by_value INTEGER, logged INTEGER, undone INTEGER)");
    // Rows are numbered from 1 in the order logged: a batch holds rows first .. first + rows - 1;
    // `undone` has a bit for each row an undo has put back.
    journal->exec("CREATE TABLE batches (id INTEGER PRIMARY KEY, first INTEGER NOT NULL, rows INTEGER NOT NULL, "
                  "undone BLOB, data BLOB NOT NULL)");
    journal->writeHeader();
    journal->exec("COMMIT");
    return journal;
}

std::unique_ptr<ChangeJournal> ChangeJournal::open(const QString& path)
{
    std::unique_ptr<ChangeJournal> journal = openFile(path);
    journal->readHeader();
    return journal;
}

std::unique_ptr<ChangeJournal> ChangeJournal::openFile(const QString& path)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE only an existing file opens, so create() depends on
    // CreateOwnerOnlyFile having made it with owner-only mode first.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<ChangeJournal> journal(new ChangeJournal(path, db));
    if (rc != SQLITE_OK)
        journal->fail(QStringLiteral("opened"));
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    // Each batch's rows are on the disk when its transaction ends, so a power cut cannot lose
    // them; written ahead, a batch that is dropped again costs no writing at all.
    journal->exec("PRAGMA journal_mode = WAL");
    journal->exec("PRAGMA synchronous = FULL");
    return journal;
}

void ChangeJournal::writeHeader()
{
    // The last two columns, `logged` and `undone`, start at zero and are raised by commit() and
    // markUndone().
    sqlite3_stmt* statement = prepare(QStringLiteral(
        "INSERT INTO run VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"));
    const Finalize done{statement};
    const JournalHeader& h = m_header;
    sqlite3_bind_int(statement, 1, kFormat);
    BindText(statement, 2, h.server);
    BindText(statement, 3, h.port);
    BindText(statement, 4, h.database);
    sqlite3_bind_int(statement, 5, h.localConnection ? 1 : 0);
    BindText(statement, 6, h.table.schema);
    BindText(statement, 7, h.table.name);
    BindText(statement, 8, h.field);
    // SQLITE_STATIC is fine here since ModeName() returns string literals.
    sqlite3_bind_text(statement, 9, ModeName(h.mode), -1, SQLITE_STATIC);
    BindText(statement, 10, OptionsText(h.options));
    BindText(statement, 11,
             QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(h.keyColumns)).toJson(QJsonDocument::Compact)));
    BindText(statement, 12, h.started.toUTC().toString(Qt::ISODateWithMs));
    sqlite3_bind_int(statement, 13, h.superseded ? 1 : 0);
    sqlite3_bind_int64(statement, 14, h.changedByValue);
    if (sqlite3_step(statement) != SQLITE_DONE)
        fail(QStringLiteral("written"));
}

void ChangeJournal::readHeader()
{
    sqlite3_stmt* statement = prepare(QStringLiteral(
        "SELECT format, server, port, database, local, schema_name, table_name, field, mode, options, key_columns, "
        "started, superseded, changed_by_value FROM run"));
    const Finalize done{statement};
    // A file with no `run` row, or with a format other than kFormat, is refused before any field
    // is read.
    if (sqlite3_step(statement) != SQLITE_ROW || sqlite3_column_int(statement, 0) != kFormat)
        throw JournalError(QStringLiteral("%1 is not a change log of this program.").arg(QDir::toNativeSeparators(m_path)));
    JournalHeader& h = m_header;
    h.server = Text16(statement, 1);
    h.port = Text16(statement, 2);
    h.database = Text16(statement, 3);
    h.localConnection = sqlite3_column_int(statement, 4) != 0;
    h.table = TableName(Text16(statement, 5), Text16(statement, 6));
    h.field = Text16(statement, 7);
    h.mode = ModeNamed(Text16(statement, 8));
    h.options = OptionsFrom(Text16(statement, 9));
    h.keyColumns.clear();
    for (const QJsonValue& key : QJsonDocument::fromJson(Text16(statement, 10).toUtf8()).array())
        h.keyColumns << key.toString();
    h.started = QDateTime::fromString(Text16(statement, 11), Qt::ISODateWithMs);
    h.superseded = sqlite3_column_int(statement, 12) != 0;
    h.changedByValue = sqlite3_column_int64(statement, 13);
}

// The first column of the first row; a query giving no row counts as a read failure.
qint64 ChangeJournal::number(const char* sql)
{
    sqlite3_stmt* statement = prepare(QString::fromLatin1(sql));
    const Finalize done{statement};
    if (sqlite3_step(statement) != SQLITE_ROW)
        fail(QStringLiteral("read"));
    return sqlite3_column_int64(statement, 0);
}

void ChangeJournal::begin()
{
    // IMMEDIATE takes the write lock at once, and the transaction stays open through every flush()
    // until commit() or rollback().
    exec("BEGIN IMMEDIATE");
    m_inBatch = true;
    m_batchRows = 0;
    m_pending.clear();
    // The id the first blob of this batch will get; discardLastBatch() and forget() use it to find
    // every blob of the batch.
    m_batchFirst = number("SELECT COALESCE(MAX(id), 0) + 1 FROM batches");
    // One past the last row logged: batches (first 1, rows 100) and (first 101, rows 50) give 151;
    // an empty table gives 1.
    m_nextRow = number("SELECT COALESCE(MAX(first + rows), 1) FROM batches");
}

void ChangeJournal::add(const QVariant* keyValues, QStringView oldText, QStringView newText, qint64 rows)
{
    m_pending.append(keyValues, int(m_header.keyColumns.size()), oldText, newText, rows);
    ++m_batchRows;
    // A large batch thus spans several blob rows, each with its own `first`, all with ids from
    // m_batchFirst on.
    if (m_pending.bytes().size() >= kPackedBytes)
        flush();
}

void ChangeJournal::flush()
{
    if (m_pending.count() == 0)
        return;
    sqlite3_stmt* statement = prepare(QStringLiteral("INSERT INTO batches (first, rows, data) VALUES (?, ?, ?)"));
    const Finalize done{statement};
    sqlite3_bind_int64(statement, 1, m_nextRow);
    sqlite3_bind_int64(statement, 2, m_pending.count());
    // SQLITE_STATIC holds because m_pending is cleared only after the step has finished.
    sqlite3_bind_blob64(statement, 3, m_pending.bytes().constData(), sqlite3_uint64(m_pending.bytes().size()),
                        SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_DONE)
        fail(QStringLiteral("written"));
    m_nextRow += m_pending.count();
    m_pending.clear();
}

void ChangeJournal::forget(QStringView oldText)
{
    // Writes the buffered rows first so that the scan below sees and filters them too.
    flush();
    sqlite3_stmt* batches = prepare(QStringLiteral("SELECT id, data FROM batches WHERE id >= ?"));
    const Finalize done{batches};
    sqlite3_bind_int64(batches, 1, m_batchFirst);
    const int keyCount = int(m_header.keyColumns.size());
    std::vector<std::pair<qint64, JournalRows>> rewritten;
    while (sqlite3_step(batches) == SQLITE_ROW) {
        const QByteArray data(static_cast<const char*>(sqlite3_column_blob(batches, 1)), sqlite3_column_bytes(batches, 1));
        JournalRows kept;
        for (const JournalRows::Row& row : JournalRows::unpack(data, keyCount)) {
            if (row.oldText != oldText)
                kept.append(row.keys.constData(), keyCount, row.oldText, row.newText, row.rows);
        }
        // Comparing packed bytes finds blobs that lost rows; only those are rewritten, and one
        // left with no rows is deleted.
        if (kept.bytes() != data)
            rewritten.emplace_back(sqlite3_column_int64(batches, 0), std::move(kept));
    }
    for (const auto& [id, kept] : rewritten) {
        // Numbered parameters let both statements take the id as ?3, so it is bound the same way
        // for either.
        sqlite3_stmt* update = prepare(kept.count() == 0 ? QStringLiteral("DELETE FROM batches WHERE id = ?3")
                                                         : QStringLiteral("UPDATE batches SET rows = ?1, data = ?2 WHERE id = ?3"));
        const Finalize updated{update};
        if (kept.count() > 0) {
            sqlite3_bind_int64(update, 1, kept.count());
            sqlite3_bind_blob64(update, 2, kept.bytes().constData(), sqlite3_uint64(kept.bytes().size()), SQLITE_STATIC);
        }
        sqlite3_bind_int64(update, 3, id);
        if (sqlite3_step(update) != SQLITE_DONE)
            fail(QStringLiteral("written"));
    }
    // Recounted from the table, since the dropped rows may have come from any blob of the batch.
    m_batchRows = number(QStringLiteral("SELECT COALESCE(SUM(rows), 0) FROM batches WHERE id >= %1")
                             .arg(m_batchFirst)
                             .toLatin1()
                             .constData());
}

void ChangeJournal::commit()
{
    flush();
    // `logged` rises in the same transaction as the rows, so the count and the blobs reach the
    // disk together.
    exec(QStringLiteral("UPDATE run SET logged = logged + %1").arg(m_batchRows).toUtf8().constData());
    exec("COMMIT");
    m_inBatch = false;
}

void ChangeJournal::rollback()
{
    m_pending.clear();
    // Called outside a batch it only clears the buffer; the ROLLBACK result is not checked.
    if (!m_inBatch)
        return;
    m_inBatch = false;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Depends on m_batchFirst still naming the first blob of the batch begun last; its rows are
// deleted and taken off `logged` in a transaction of their own.
void ChangeJournal::discardLastBatch()
{
    exec("BEGIN IMMEDIATE");
    const qint64 rows = number(QStringLiteral("SELECT COALESCE(SUM(rows), 0) FROM batches WHERE id >= %1")
                                   .arg(m_batchFirst)
                                   .toLatin1()
                                   .constData());
    exec(QStringLiteral("DELETE FROM batches WHERE id >= %1").arg(m_batchFirst).toLatin1().constData());
    exec(QStringLiteral("UPDATE run SET logged = logged - %1").arg(rows).toLatin1().constData());
    exec("COMMIT");
}

void ChangeJournal::setChangedByValue(qint64 rows)
{
    m_header.changedByValue = rows;
    exec(QStringLiteral("UPDATE run SET changed_by_value = %1").arg(rows).toLatin1().constData());
}

std::vector<ChangeJournal::BatchRange> ChangeJournal::batchRanges(qint64 after)
{
    sqlite3_stmt* statement =
        prepare(QStringLiteral("SELECT id, first, rows, undone FROM batches WHERE first + rows > ? ORDER BY first"));
    const Finalize done{statement};
    // Passing after + 1 keeps the batches whose last row, first + rows - 1, is above `after`: with
    // after 150, a batch at 101 with 50 rows gives 151 > 151, false, and is left out.
    sqlite3_bind_int64(statement, 1, after + 1);
    std::vector<BatchRange> ranges;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        BatchRange range;
        range.id = sqlite3_column_int64(statement, 0);
        range.first = sqlite3_column_int64(statement, 1);
        range.rows = sqlite3_column_int64(statement, 2);
        const void* undone = sqlite3_column_blob(statement, 3);
        if (undone)
            range.undone = QByteArray(static_cast<const char*>(undone), sqlite3_column_bytes(statement, 3));
        ranges.push_back(std::move(range));
    }
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("read"));
    return ranges;
}

bool ChangeJournal::BatchRange::isUndone(qint64 row) const
{
    // Row 110 of a batch starting at 101 is bit 9: byte 1, mask 2. A NULL or short bitmap reads as
    // not undone.
    const qint64 bit = row - first;
    return bit / 8 < undone.size() && (quint8(undone[qsizetype(bit / 8)]) & (1u << (bit % 8)));
}

std::vector<ChangeJournal::Row> ChangeJournal::rowsAfter(qint64 after, qsizetype limit, bool onlyToUndo)
{
    std::vector<Row> rows;
    sqlite3_stmt* data = prepare(QStringLiteral("SELECT data FROM batches WHERE id = ?"));
    const Finalize done{data};
    const int keyCount = int(m_header.keyColumns.size());
    for (const BatchRange& range : batchRanges(after)) {
        sqlite3_bind_int64(data, 1, range.id);
        if (sqlite3_step(data) != SQLITE_ROW)
            fail(QStringLiteral("read"));
        const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(data, 0)), sqlite3_column_bytes(data, 0));
        // Reset so the same statement can be bound to the next batch's id.
        sqlite3_reset(data);
        std::vector<JournalRows::Row> unpacked = JournalRows::unpack(bytes, keyCount);
        // A blob whose row count differs from its `rows` column is reported as a read failure.
        if (qint64(unpacked.size()) != range.rows)
            fail(QStringLiteral("read"));
        for (qint64 i = 0; i < range.rows; ++i) {
            const qint64 id = range.first + i;
            if (id <= after || (onlyToUndo && range.isUndone(id)))
                continue;
            JournalRows::Row& row = unpacked[size_t(i)];
            rows.push_back(Row{id, std::move(row.keys), std::move(row.oldText), std::move(row.newText), row.rows});
            // The limit can cut inside a batch; a caller continues by passing the last id returned
            // as `after`.
            if (qsizetype(rows.size()) >= limit)
                return rows;
        }
    }
    return rows;
}

qint64 ChangeJournal::rowsToUndo()
{
    return number("SELECT logged - undone FROM run");
}

void ChangeJournal::markUndone(const std::vector<qint64>& ids)
{
    if (ids.empty())
        return;
    // Sorted ids let one pass over the batches, in `first` order, mark them all.
    std::vector<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    exec("BEGIN IMMEDIATE");
    try {
        qint64 marked = 0;
        sqlite3_stmt* update = prepare(QStringLiteral("UPDATE batches SET undone = ? WHERE id = ?"));
        const Finalize done{update};
        auto next = sorted.cbegin();
        // Starts at the batch holding the smallest id.
        for (BatchRange& range : batchRanges(sorted.front() - 1)) {
            if (next == sorted.cend())
                break;
            // Grows the bitmap to one bit per row, zero-filled, keeping bits already set.
            range.undone.resize(qsizetype((range.rows + 7) / 8), '\0');
            bool changed = false;
            for (; next != sorted.cend() && *next < range.first + range.rows; ++next) {
                // Ids in a gap between batches, and rows already marked, are skipped, so a
                // duplicate id is counted once in `marked`.
                if (*next < range.first || range.isUndone(*next))
                    continue;
                const qint64 bit = *next - range.first;
                range.undone[qsizetype(bit / 8)] = char(quint8(range.undone[qsizetype(bit / 8)]) | (1u << (bit % 8)));
                ++marked;
                changed = true;
            }
            if (!changed)
                continue;
            sqlite3_bind_blob(update, 1, range.undone.constData(), int(range.undone.size()), SQLITE_STATIC);
            sqlite3_bind_int64(update, 2, range.id);
            if (sqlite3_step(update) != SQLITE_DONE)
                fail(QStringLiteral("written"));
            sqlite3_reset(update);
        }
        exec(QStringLiteral("UPDATE run SET undone = undone + %1").arg(marked).toLatin1().constData());
        exec("COMMIT");
    } catch (const JournalError&) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

QStringList ChangeJournal::list(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    // Reverse name order is newest first because names start with the creation time.
    const QStringList names = dir.entryList({kPrefix + QLatin1Char('*') + kSuffix}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString& name : names)
        paths << dir.filePath(name);
    return paths;
}

std::optional<JournalHeader> ChangeJournal::newest(const QString& folder, QString* path)
{
    const QStringList paths = list(folder);
    if (paths.isEmpty())
        return std::nullopt;
    try {
        // Only the newest file is opened; when it cannot be read, older readable logs are not
        // tried.
        const std::unique_ptr<ChangeJournal> journal = open(paths.first());
        if (path)
            *path = paths.first();
        return journal->header();
    } catch (const JournalError&) {
        return std::nullopt;  // a log this program cannot read is no last change
    }
}

void ChangeJournal::supersedeAll(const QString& folder)
{
    for (const QString& path : list(folder)) {
        try {
            const std::unique_ptr<ChangeJournal> journal = open(path);
            // A log that cannot be opened or written is passed over, and the rest are still
            // marked.
            if (!journal->m_header.superseded)
                journal->exec("UPDATE run SET superseded = 1");
        } catch (const JournalError&) {
        }
    }
}

void ChangeJournal::remove(const QString& path)
{
    // Besides the database, the rollback journal, write-ahead log and shared-memory files SQLite
    // may leave beside it.
    for (const char* extra : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(extra));
}
