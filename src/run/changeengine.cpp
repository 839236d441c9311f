/*
 * Rewrites the case of one column's text values, one row at a time, over a single connection.
 * `open` must run first: it makes the connection, sets its cursor and time-outs, and takes the SQL
 * dialect from the server's name. `readColumn` then reads the target field into a static record
 * set. `run` walks that set, building one exact-match UPDATE per text row with `ChangeStatement`.
 */
#include "changeengine.h"

#include "caserules.h"
#include "windowhelpers.h"

namespace {

// Client-side cursor and the two time-outs (seconds) the run asks for.
constexpr int kClientSideCursor = 3;
constexpr int kTimeoutSeconds = 5000;

}  // namespace

ChangeEngine::ChangeEngine(ConnectionDetails details, ChangeTarget target)
    : m_details(std::move(details))
    , m_target(std::move(target))
{
}

ChangeEngine::~ChangeEngine()
{
    // The record set goes before the connection it was opened on.
    m_records.reset();
    m_connection.reset();
}

void ChangeEngine::open()
{
    m_connection = std::make_unique<DbConnection>();
    m_connection->setCursorLocation(kClientSideCursor);
    m_connection->setCommandTimeout(kTimeoutSeconds);
    m_connection->setConnectionTimeout(kTimeoutSeconds);
    m_connection->open(BuildConnectionString(m_details));
    m_dialect = DialectFromDbmsName(m_connection->dbmsName());
}

void ChangeEngine::readColumn()
{
    // `readColumn` needs `open` to have made the connection first.
    if (!m_connection)
        throw DbError(QStringLiteral("The connection is not open."));
    m_records = std::make_unique<DbRecordSet>();
    m_records->open(ColumnSelect(m_target.table, m_target.field), *m_connection, DbRecordSet::Cursor::Static);
    // Only text has a letter case: a value of another type is never rewritten through a text form.
    m_textColumn = m_records->fieldType(0).id() == QMetaType::QString;
}

qsizetype ChangeEngine::rowCount() const
{
    return m_records ? m_records->recordCount() : 0;
}

bool ChangeEngine::run(ChangeObserver& observer)
{
    const qsizetype count = rowCount();
    // The index and the record set's cursor move together, so record `index` is always the current
    // one.
    for (qsizetype index = 0; index < count; ++index, m_records->moveNext()) {
        // Asked for every row, text or not, so progress counts each row and a stop takes effect
        // there.
        if (!observer.rowStarting(index, count))
            return false;
        if (!m_textColumn)
            continue;
        // A null value is read as an empty text before the rule is applied.
        const QString oldText = ValueAsText(NullToValue(m_records->value(0), QString()));
        const QString newText = ApplyStoredRule(m_target.mode, oldText);
        const BoundStatement statement =
            ChangeStatement(m_dialect, m_target.table, m_target.field, oldText, newText);
        // A rejected row is reported and the loop goes on.
        try {
            m_connection->execute(statement.text, statement.values);
        } catch (const DbError& error) {
            observer.rowFailed(index, error.description());
        }
    }
    // Reached only when every row was visited; a stopped run returns before this, leaving the set
    // open.
    m_records->close();
    return true;
}
