#include "changeengine.h"

#include "connectioncheck.h"
#include "rowreader.h"
#include "statementcancel.h"
#include "undorecord.h"

#include <QHash>

namespace {

// Adds the time its scope took to one of the run's timings.
class TimedScope {
public:
    explicit TimedScope(qint64& total) : m_total(total) { m_clock.start(); }
    ~TimedScope() { m_total += m_clock.nsecsElapsed(); }
    TimedScope(const TimedScope&) = delete;
    TimedScope& operator=(const TimedScope&) = delete;

private:
    qint64& m_total;
    QElapsedTimer m_clock;
};

// Client-side cursor and the statement time-out (seconds) the run asks for. The login waits
// no longer than the connection window's.
constexpr int kClientSideCursor = 3;
constexpr int kTimeoutSeconds = 5000;

// A run is done in about this many joined UPDATEs (of at least kBatchRows rows each): an engine
// may read the whole table once for each, with or without a key, so a fixed number keeps the
// run linear in the row count.
constexpr qsizetype kRunBatches = 8;

qsizetype BatchRows(qsizetype rows)
{
    return qMax(ChangeEngine::kBatchRows, (rows + kRunBatches - 1) / kRunBatches);
}

const QString kProbe = QStringLiteral("SELECT 1");

// SQL Server takes at most 2,100 bound values in one statement.
constexpr int kMaxBoundValues = 2000;
constexpr int kMaxRowsPerInsert = 500;

// A JSON text of temporary rows is sent once it holds this many characters.
constexpr qsizetype kJsonCharacters = 4 * 1024 * 1024;

// A failed batch of rows found by key is halved down to this size, then sent row by row.
constexpr qsizetype kRowByRowBelow = 8;

}  // namespace

// Counts the refusals on their way to the run's observer, wherever in the engine they arise.
class ChangeEngine::CountingObserver : public ChangeObserver {
public:
    CountingObserver(ChangeObserver& observer, ChangeCounts& counts) : m_observer(observer), m_counts(counts) {}

    bool rowStarting(qsizetype index, qsizetype count) override { return m_observer.rowStarting(index, count); }
    void rowFailed(qsizetype index, const QString& description) override
    {
        ++m_counts.refused;
        m_observer.rowFailed(index, description);
    }
    bool stopRequested() override { return m_observer.stopRequested(); }

private:
    ChangeObserver& m_observer;
    ChangeCounts& m_counts;
};

ChangeEngine::ChangeEngine(ConnectionDetails details, ChangeTarget target)
    : m_details(std::move(details))
    , m_target(std::move(target))
    , m_rule(m_target.rule())
{
}

ChangeEngine::~ChangeEngine()
{
    m_insertChunk.reset();
    m_insertJson.reset();
    m_clearBatch.reset();
    m_updateBatch.reset();
    m_keyedRow.reset();
    m_connection.reset();
}

void ChangeEngine::open()
{
    m_connection = std::make_unique<DbConnection>();
    m_connection->setCursorLocation(kClientSideCursor);
    m_connection->setCommandTimeout(kTimeoutSeconds);
    m_connection->setConnectionTimeout(kConnectionCheckTimeoutSeconds);
    m_connection->open(m_details);
    m_dialect = m_connection->dialect();
}

void ChangeEngine::readColumn()
{
    if (!m_connection)
        throw DbError(QStringLiteral("The connection is not open."));
    const TimedScope timed(m_timings.read);
    try {
        m_keyColumns = m_connection->rowKey(m_target.table);
    } catch (const DbError&) {
        m_keyColumns.clear();  // no catalogue answer: find rows by their values instead
    }
    {
        DbRowReader rows(*m_connection, ColumnSelect(m_dialect, m_target.table, m_target.field, m_keyColumns));
        // Only text has a letter case: a value of another type is never rewritten through a text form.
        m_textColumn = rows.isTextColumn(0);
        m_storage.codePage = m_dialect == SqlDialect::SqlServer && rows.isCodePageTextColumn(0);
        const int keyCount = int(m_keyColumns.size());
        m_keys.setColumnCount(keyCount);
        QList<bool> timestamps;
        for (int k = 1; k <= keyCount; ++k)
            timestamps << (m_dialect == SqlDialect::SqlServer && rows.isTimestampColumn(k));
        QString text;
        while (rows.next()) {
            if (m_textColumn && rows.text(0, text))
                m_column.appendText(text);
            else
                m_column.appendNotText();
            for (int k = 1; k <= keyCount; ++k) {
                QVariant value = rows.value(k);
                // "yyyy-mm-dd hh:mm:ss" is read day-first under some session languages; with a
                // "T" it is read one way only.
                if (timestamps[k - 1] && value.typeId() == QMetaType::QString)
                    value = value.toString().replace(10, 1, QLatin1Char('T'));
                m_keys.append(k - 1, std::move(value));
            }
        }
    }
    if (m_storage.codePage) {
        try {
            const DbConnection::ColumnType declared = m_connection->columnType(m_target.table, m_target.field);
            m_storage.type = declared.type;
            m_storage.collation = declared.collation;
        } catch (const DbError&) {
            m_storage.type.clear();  // varchar(max) in the database's default collation decides
            m_storage.collation.clear();
        }
    }
}

QString ChangeEngine::newText(qsizetype row) const
{
    if (m_undoing)
        return m_undoTexts.text(row).toString();
    return m_rule.apply(m_column.text(row).toString());
}

void ChangeEngine::countUnchanged(qsizetype row, qsizetype rows)
{
    if (!m_undoing && m_rule.leavesAlone(m_column.text(row).toString()))
        m_counts.leftAlone += rows;
    else
        m_counts.alreadyInCase += rows;
}

std::shared_ptr<DbCancelPoint> ChangeEngine::cancelPoint() const
{
    return m_connection ? m_connection->cancelPoint() : nullptr;
}

bool ChangeEngine::run(ChangeObserver& runObserver)
{
    m_counts = ChangeCounts{};
    m_timings.send = m_timings.update = m_timings.commit = 0;
    m_changedRows.clear();
    m_counts.read = rowCount();
    for (qsizetype row = 0; row < rowCount(); ++row)
        m_counts.notText += !m_column.isText(row);
    m_stopped = false;
    CountingObserver observer(runObserver, m_counts);
    try {
        if (!m_textColumn) {
            for (qsizetype row = 0; row < rowCount(); ++row) {
                if (!observer.rowStarting(row, rowCount()))
                    return false;
            }
            return true;
        }
        m_batch = BatchTableStatements(m_dialect, m_target.table, m_target.field, m_keyColumns, m_storage);
        m_connection->execute(m_batch.create);
        // As many temporary rows per INSERT as keep it within every engine's limit of bound values.
        m_rowsPerInsert = qBound(1, kMaxBoundValues / m_batch.columns, kMaxRowsPerInsert);
        m_insertChunk = std::make_unique<DbBulkStatement>(*m_connection, m_batch.insert(m_rowsPerInsert));
        m_clearBatch = std::make_unique<DbBulkStatement>(*m_connection, m_batch.clear);
        m_updateBatch = std::make_unique<DbBulkStatement>(*m_connection, m_batch.update);
        chooseTransfer();
        const bool finished = m_keyColumns.isEmpty() ? runByValue(observer) : runByKey(observer);
        return finished && !m_stopped;
    } catch (const DbCancelled&) {
        return false;  // the batch in flight was rolled back; nothing more was sent
    }
}

bool ChangeEngine::stopping(ChangeObserver& observer)
{
    if (!m_stopped && observer.stopRequested())
        m_stopped = true;
    return m_stopped;
}

bool ChangeEngine::changes(qsizetype row) const
{
    return m_column.isText(row) && newText(row) != m_column.text(row);
}

bool ChangeEngine::hasNullKey(qsizetype row) const
{
    for (int k = 0; k < m_keys.columnCount(); ++k) {
        if (m_keys.isNull(row, k))
            return true;
    }
    return false;
}

void ChangeEngine::failIfConnectionLost(const DbError& error)
{
    // A cancelled statement is no refusal: the run ends as stopped.
    m_connection->cancelPoint()->throwIfCancelled();
    try {
        m_connection->execute(kProbe);
    } catch (const DbError&) {
        throw DbError(QStringLiteral("The connection to the database was lost. Rows changed before the last "
                                     "commit keep their new text; the others keep their old text.\r\n")
                      + error.description());
    }
}

void ChangeEngine::chooseTransfer()
{
    m_insertJson.reset();
    if (m_transfer == Transfer::BoundRows || m_batch.insertJson.isEmpty()
        || (m_transfer == Transfer::Fastest && m_dialect == SqlDialect::Sqlite))
        return;
    for (int k = 0; k < m_keys.columnCount(); ++k) {
        if (!m_keys.holdsOnlyNumbersAndTexts(k))
            return;  // bytes and floating point keep their exact values only when bound
    }
    try {
        m_connection->execute(m_batch.jsonProbe);
    } catch (const DbCancelled&) {
        throw;
    } catch (const DbError&) {
        return;  // an older server, or a database at an older compatibility level
    }
    m_insertJson = std::make_unique<DbBulkStatement>(*m_connection, m_batch.insertJson);
}

void ChangeEngine::insertRows(const Rows& rows)
{
    if (m_insertJson) {
        insertJson(rows);
        return;
    }
    for (size_t begin = 0; begin < rows.size(); begin += size_t(m_rowsPerInsert))
        insertChunk(rows, begin, qMin(begin + size_t(m_rowsPerInsert), rows.size()));
}

void ChangeEngine::insertJson(const Rows& rows)
{
    m_json.clear();
    auto send = [&] {
        m_insertJson->bindText(0, m_json.text());
        m_insertJson->execute();
        m_json.clear();
    };
    Rows boundRows;  // rows with a value that JSON would not carry exactly
    for (const qsizetype row : rows) {
        const QStringView oldText = m_column.text(row);
        const QString changed = newText(row);
        bool carried = JsonRows::carries(oldText) && JsonRows::carries(changed);
        for (int k = 0; carried && k < m_keys.columnCount(); ++k)
            carried = JsonRows::carriesValue(m_keys.value(row, k));
        if (!carried) {
            boundRows.push_back(row);
            continue;
        }
        m_json.beginRow();
        for (int k = 0; k < m_keys.columnCount(); ++k)
            m_json.addValue(m_keys.value(row, k));
        m_json.addText(oldText);
        m_json.addText(changed);
        m_json.endRow();
        if (m_json.size() >= kJsonCharacters)
            send();
    }
    if (m_json.rows() > 0)
        send();
    for (size_t begin = 0; begin < boundRows.size(); begin += size_t(m_rowsPerInsert))
        insertChunk(boundRows, begin, qMin(begin + size_t(m_rowsPerInsert), boundRows.size()));
}

void ChangeEngine::insertChunk(const Rows& rows, size_t begin, size_t end)
{
    const int chunkRows = int(end - begin);
    std::unique_ptr<DbBulkStatement> shorter;
    if (chunkRows != m_rowsPerInsert)
        shorter = std::make_unique<DbBulkStatement>(*m_connection, m_batch.insert(chunkRows));
    DbBulkStatement& insert = shorter ? *shorter : *m_insertChunk;
    int parameter = 0;
    for (size_t i = begin; i < end; ++i) {
        const qsizetype row = rows[i];
        for (int k = 0; k < m_keys.columnCount(); ++k)
            insert.bind(parameter++, m_keys.value(row, k));
        const QStringView oldText = m_column.text(row);
        insert.bindText(parameter++, oldText);
        insert.bindText(parameter++, newText(row));
    }
    insert.execute();
}

void ChangeEngine::sendBatch(const Rows& rows)
{
    m_refusedOld.clear();
    m_connection->beginTransaction();
    {
        const TimedScope timed(m_timings.send);
        m_clearBatch->execute();
        insertRows(rows);
    }
    {
        const TimedScope timed(m_timings.update);
        readRefused();
        m_updateBatch->execute();
        noteChangedRows(rows);
    }
    const TimedScope timed(m_timings.commit);
    m_connection->commit();
}

void ChangeEngine::readRefused()
{
    if (m_batch.refused.isEmpty())
        return;
    m_connection->execute(m_batch.fit);
    QSet<QString> lostOnTheWay;  // kept by the server, but not as the client reads it back
    {
        DbRowReader refused(*m_connection, m_batch.refused);
        QString oldText, stored, unchanged;
        while (refused.next()) {
            if (!refused.text(0, oldText))
                continue;
            refused.text(1, stored);
            refused.text(2, unchanged);
            if (unchanged.trimmed() != QLatin1String("1")) {
                m_refusedOld.insert(oldText);
            } else if (stored != m_rule.apply(oldText)) {
                m_refusedOld.insert(oldText);
                lostOnTheWay.insert(oldText);
            }
        }
    }
    if (lostOnTheWay.isEmpty())
        return;
    DbBulkStatement forget(*m_connection, m_batch.forget);
    for (const QString& oldText : std::as_const(lostOnTheWay)) {
        forget.bindText(0, oldText);
        forget.bindText(1, oldText);
        forget.execute();
    }
}

namespace {

// The reason a row is left alone when its new text has a letter the field's code page lacks.
QString CodePageRefusal(const QString& newText, const QString& collation)
{
    constexpr qsizetype kShown = 60;
    const QString shown = newText.size() > kShown ? newText.left(kShown) + QChar(0x2026) : newText;
    return QStringLiteral("The new text \"%1\" has a letter that this field's code page%2 cannot hold: it would be "
                          "stored as \"?\". The row keeps its old text.")
        .arg(shown, collation.isEmpty() ? QString() : QStringLiteral(" (collation %1)").arg(collation));
}

}  // namespace

void ChangeEngine::reportRefused(const Rows& rows, ChangeObserver& observer)
{
    if (m_refusedOld.isEmpty())
        return;
    const QSet<QString> refusedOld = std::exchange(m_refusedOld, {});
    for (const qsizetype row : rows) {
        const QString oldText = m_column.text(row).toString();
        if (!refusedOld.contains(oldText))
            continue;
        const QString reason = CodePageRefusal(newText(row), m_storage.collation);
        if (m_keyColumns.isEmpty())
            reportValue(row, reason, observer);
        else
            observer.rowFailed(row, reason);
    }
}

void ChangeEngine::refuseIfUnfit(qsizetype row)
{
    if (m_batch.refused.isEmpty())
        return;
    // The same test as a batch's, on a batch of this one row.
    m_refusedOld.clear();
    m_clearBatch->execute();
    insertRows(Rows{row});
    readRefused();
    if (!std::exchange(m_refusedOld, {}).isEmpty())
        throw DbError(CodePageRefusal(newText(row), m_storage.collation));
}

qint64 ChangeEngine::sendOneRow(qsizetype row)
{
    refuseIfUnfit(row);
    const QString oldText = m_column.text(row).toString();
    const QString changed = newText(row);
    if (m_keyColumns.isEmpty() || hasNullKey(row)) {
        // Without a usable key the row is found by its exact value.
        const BoundStatement statement = ChangeStatement(m_dialect, m_target.table, m_target.field, oldText, changed);
        return m_connection->execute(statement.text, statement.values);
    }
    if (!m_keyedRow) {
        m_keyedRow = std::make_unique<DbStatement>(
            *m_connection, KeyedChangeStatement(m_dialect, m_target.table, m_target.field, m_keyColumns));
    }
    QVariantList keyValues;
    for (int k = 0; k < m_keys.columnCount(); ++k)
        keyValues << m_keys.value(row, k);
    return m_keyedRow->execute(KeyedChangeValues(m_dialect, oldText, changed, keyValues));
}

void ChangeEngine::redoRowByRow(const Rows& rows, ChangeObserver& observer)
{
    for (const qsizetype row : rows) {
        if (stopping(observer))
            return;
        try {
            const qint64 touched = sendOneRow(row);
            countSent(rowsHolding(row), touched);
            if (touched != 0 && !foundByValue(row))
                m_changedRows.push_back(row);
        } catch (const DbError& error) {
            failIfConnectionLost(error);
            observer.rowFailed(row, error.description());
        }
    }
}

void ChangeEngine::reportValue(qsizetype firstRow, const QString& description, ChangeObserver& observer)
{
    const QStringView value = m_column.text(firstRow);
    for (qsizetype row = firstRow; row < rowCount(); ++row) {
        if (m_column.isText(row) && m_column.text(row) == value)
            observer.rowFailed(row, description);
    }
}

void ChangeEngine::applyBatch(const Rows& rows, ChangeObserver& observer)
{
    if (rows.empty() || stopping(observer))
        return;
    bool sent = false;
    try {
        sendBatch(rows);
        sent = true;
        m_changedRows.insert(m_changedRows.end(), m_batchChanged.begin(), m_batchChanged.end());
        // Rows whose new text the field cannot hold were left out on purpose: refused, not
        // changed meanwhile.
        qsizetype expected = 0;
        for (const qsizetype row : rows) {
            if (!m_refusedOld.contains(m_column.text(row).toString()))
                expected += rowsHolding(row);
        }
        countSent(expected, m_updateBatch->rowsAffected());
    } catch (const DbError& error) {
        m_refusedOld.clear();
        try {
            m_connection->rollback();
        } catch (const DbError&) {
        }
        failIfConnectionLost(error);
        if (!m_keyColumns.isEmpty() && qsizetype(rows.size()) <= kRowByRowBelow) {
            // Each row on its own, so that only the rejected one is left out and reported.
            redoRowByRow(rows, observer);
        } else if (rows.size() == 1) {
            reportValue(rows.front(), error.description(), observer);
        } else {
            // Halve the batch until the rejected rows are found rather than send one statement
            // per row: each statement of its own is a commit (and without a key reads the whole
            // table), so one rejected row would cost thousands of them.
            const auto middle = rows.begin() + std::ptrdiff_t(rows.size() / 2);
            applyBatch(Rows(rows.begin(), middle), observer);
            applyBatch(Rows(middle, rows.end()), observer);
        }
    }
    if (sent)
        reportRefused(rows, observer);
}

bool ChangeEngine::runByKey(ChangeObserver& observer)
{
    Rows batch;
    Rows loose;  // rows whose key holds a null: found by value, one statement each
    QElapsedTimer batchClock;
    const qsizetype count = rowCount();
    const qsizetype batchRows = BatchRows(count);
    for (qsizetype row = 0; row < count; ++row) {
        // Stopped: nothing more is sent, so the rows gathered for the next batch keep their old text.
        if (!observer.rowStarting(row, count))
            return false;
        if (!changes(row)) {
            if (m_column.isText(row))
                countUnchanged(row, 1);
            continue;
        }
        if (hasNullKey(row)) {
            loose.push_back(row);
            continue;
        }
        if (batch.empty())
            batchClock.start();
        batch.push_back(row);
        if (qsizetype(batch.size()) >= batchRows || batchClock.elapsed() >= kBatchMilliseconds) {
            applyBatch(batch, observer);
            batch.clear();
        }
    }
    applyBatch(batch, observer);
    redoRowByRow(loose, observer);
    return true;
}

bool ChangeEngine::runByValue(ChangeObserver& observer)
{
    const qsizetype count = rowCount();
    // Each distinct old text that changes, by the first row that holds it.
    Rows firstRows;
    {
        Rows distinct;
        m_rowsByValue.clear();
        for (qsizetype row = 0; row < count; ++row) {
            if (m_column.isText(row) && m_rowsByValue[m_column.text(row)]++ == 0)
                distinct.push_back(row);
        }
        for (const qsizetype row : distinct) {
            if (newText(row) != m_column.text(row))
                firstRows.push_back(row);
            else
                countUnchanged(row, rowsHolding(row));
        }
    }
    const size_t batchSize = size_t(BatchRows(qsizetype(firstRows.size())));
    for (size_t begin = 0; begin < firstRows.size(); begin += batchSize) {
        if (!observer.rowStarting(firstRows[begin], count))
            return false;
        const auto first = firstRows.begin() + std::ptrdiff_t(begin);
        applyBatch(Rows(first, first + std::ptrdiff_t(qMin(batchSize, firstRows.size() - begin))), observer);
    }
    return count == 0 || observer.rowStarting(count - 1, count);
}

bool ChangeEngine::foundByValue(qsizetype row) const
{
    return m_keyColumns.isEmpty() || hasNullKey(row);
}

qsizetype ChangeEngine::rowsHolding(qsizetype row) const
{
    return m_keyColumns.isEmpty() ? m_rowsByValue.value(m_column.text(row), 1) : 1;
}

void ChangeEngine::countSent(qsizetype expected, qint64 touched)
{
    if (touched < 0) {  // the driver gives no count: the statement is taken to have done its work
        m_counts.changed += expected;
        return;
    }
    m_counts.changed += qsizetype(touched);
    m_counts.changedMeanwhile += qMax<qsizetype>(0, expected - qsizetype(touched));
}

RowName ChangeEngine::rowName(qsizetype row)
{
    RowName name;
    name.byValue = foundByValue(row);
    if (name.byValue) {
        name.columns << m_target.field;
        name.values << m_column.text(row).toString();
        return name;
    }
    name.columns = m_keyColumns;
    for (int k = 0; k < m_keys.columnCount(); ++k)
        name.values << m_keys.value(row, k);
    return name;
}
