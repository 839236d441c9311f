#include "schemabrowser.h"

#include "programend.h"
#include "reportlist.h"
#include "rowreader.h"
#include "sqltext.h"
#include "windowhelpers.h"

#include <QCoreApplication>

namespace {

// The read/write mode the browsing connections ask for.
constexpr int kReadWriteMode = 3;

void OpenBrowsingConnection(DbConnection& connection, const ConnectionDetails& details)
{
    connection.setMode(kReadWriteMode);
    connection.open(BuildConnectionString(details));
}

}  // namespace

bool IsListedTable(const CatalogueRow& row)
{
    return row.type == QLatin1String("TABLE") && !row.name.toUpper().contains(QLatin1String("SYS"));
}

void ListUserTables(ReportList& list, const ConnectionDetails& details)
{
    DbConnection connection;
    connection.open(BuildConnectionString(details));
    const std::vector<CatalogueRow> catalogue = connection.tableCatalogue();
    list.clear();
    for (const CatalogueRow& row : catalogue) {
        if (row.type != QLatin1String("TABLE"))
            continue;
        QCoreApplication::processEvents();
        if (ProgramEnding())
            return;
        if (IsListedTable(row))
            list.append(row.name);
    }
    connection.close();
}

QStringList ReadFieldNames(const ConnectionDetails& details, const QString& table)
{
    DbConnection connection;
    OpenBrowsingConnection(connection, details);
    return ReadColumnNames(connection, QStringLiteral("SELECT * FROM ") + QuoteIdentifier(table, connection.dialect()));
}

void ListFields(ReportList& fields, ReportList& preview, const ConnectionDetails& details, const QString& table)
{
    const QStringList names = ReadFieldNames(details, table);
    fields.clear();
    preview.clear();
    for (const QString& name : names) {
        QCoreApplication::processEvents();
        if (ProgramEnding())
            return;
        fields.append(name);
    }
}

void ListPreview(ReportList& preview, const ConnectionDetails& details, const QString& table, const QString& field)
{
    DbConnection connection;
    OpenBrowsingConnection(connection, details);
    const SqlDialect dialect = connection.dialect();
    DbRecordSet records;
    records.open(QStringLiteral("SELECT ") + QuoteIdentifier(field, dialect) + QStringLiteral(" FROM ")
                     + QuoteIdentifier(table, dialect),
                 connection, DbRecordSet::Cursor::ForwardOnly);
    preview.clear();
    QCoreApplication::processEvents();
    for (int added = 0; !records.eof();) {
        QCoreApplication::processEvents();
        if (ProgramEnding())
            return;
        preview.append(ValueAsText(NullToValue(records.value(0), QString())));
        // No row beyond the hundredth is fetched: a large table answers as fast as a small one.
        if (++added == kPreviewLimit)
            break;
        records.moveNext();
    }
    records.close();
}
