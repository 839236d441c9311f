/*
 * Reads the database behind the change window's lists: the user tables, the fields of a table, and
 * up to the preview limit of one field's values. Each function opens its own connection from the
 * given details. The two row loops yield to the event loop on each row and stop early once the
 * program is ending, which leaves the list partly filled.
 */
#include "schemabrowser.h"

#include "programend.h"
#include "reportlist.h"
#include "rowreader.h"
#include "sqltext.h"
#include "windowhelpers.h"

#include <QCoreApplication>

#include <memory>

namespace {

// The read/write mode the browsing connections ask for.
constexpr int kReadWriteMode = 3;

void OpenBrowsingConnection(DbConnection& connection, const ConnectionDetails& details)
{
    connection.setMode(kReadWriteMode);
    connection.open(details);
}

}  // namespace

bool IsListedTable(const CatalogueRow& row)
{
    // Hides any table whose name contains SYS in any letter case, so names such as Systems and
    // sysdiagrams are left out.
    return row.type == QLatin1String("TABLE") && !row.name.toUpper().contains(QLatin1String("SYS"));
}

void ListUserTables(ReportList& list, const ConnectionDetails& details)
{
    DbConnection connection;
    connection.open(details);
    const std::vector<CatalogueRow> catalogue = connection.tableCatalogue();
    const QString defaultSchema = connection.defaultSchema();
    list.clear();
    for (const CatalogueRow& row : catalogue) {
        // Non-table rows are skipped before the event loop runs, so only table rows cost a yield.
        if (row.type != QLatin1String("TABLE"))
            continue;
        QCoreApplication::processEvents();
        if (ProgramEnding())
            return;
        if (IsListedTable(row)) {
            const TableName table(row.schema, row.name);
            // The hidden value keeps schema and name apart, so SelectedTable need not parse the
            // shown text.
            list.append(TableListText(table, defaultSchema), QStringList{table.schema, table.name});
        }
    }
    connection.close();
}

TableName SelectedTable(const ReportList& tables)
{
    const QVariant data = tables.selectedData();
    const QStringList parts = data.toStringList();
    // An entry without a two-part hidden value, such as one appended with text only, is taken by
    // its shown text. Both reads throw when nothing is selected.
    if (parts.size() != 2)
        return TableName(tables.selectedText());
    return TableName(parts.at(0), parts.at(1));
}

QStringList ReadFieldNames(const ConnectionDetails& details, const TableName& table)
{
    DbConnection connection;
    OpenBrowsingConnection(connection, details);
    return ReadColumnNames(connection, QStringLiteral("SELECT * FROM ") + QuoteTable(table, connection.dialect()));
}

void ListFields(ReportList& fields, ReportList& preview, const ConnectionDetails& details, const TableName& table)
{
    // The names are read before either list is cleared, so a read that throws leaves both lists as
    // they were.
    const QStringList names = ReadFieldNames(details, table);
    fields.clear();
    // The preview is cleared too, since it showed a field of the previous table.
    preview.clear();
    for (const QString& name : names) {
        QCoreApplication::processEvents();
        if (ProgramEnding())
            return;
        fields.append(name);
    }
}

void ListPreview(ReportList& preview, const ConnectionDetails& details, const TableName& table, const QString& field)
{
    DbConnection connection;
    OpenBrowsingConnection(connection, details);
    const SqlDialect dialect = connection.dialect();
    const QString select =
        QStringLiteral("SELECT ") + QuoteIdentifier(field, dialect) + QStringLiteral(" FROM ") + QuoteTable(table, dialect);
    // Text comes straight from the driver, whole: Qt's ODBC layer returns only the first piece of
    // a long Unicode value from FreeTDS. Other types keep Qt's text form of their value.
    std::unique_ptr<DbRowReader> textRows = std::make_unique<DbRowReader>(connection, select);
    // A non-text column falls back to the forward-only record set, which is opened only in that
    // case.
    if (!textRows->isTextColumn(0))
        textRows.reset();
    DbRecordSet records;
    if (!textRows)
        records.open(select, connection, DbRecordSet::Cursor::ForwardOnly);
    // Whether a first row exists is known from either source before the list is cleared.
    bool more = textRows ? textRows->next() : !records.eof();
    preview.clear();
    QCoreApplication::processEvents();
    QString text;
    for (int added = 0; more;) {
        QCoreApplication::processEvents();
        if (ProgramEnding())
            return;
        // The reader fills the one reused string in place for each row.
        if (textRows)
            textRows->text(0, text);
        else
            text = ValueAsText(NullToValue(records.value(0), QString()));
        preview.append(text);
        // No row beyond the hundredth is fetched: a large table answers as fast as a small one.
        if (++added == kPreviewLimit)
            break;
        if (textRows) {
            more = textRows->next();
        } else {
            records.moveNext();
            more = !records.eof();
        }
    }
    records.close();
}
