/*
 * Writes a change journal out as CSV. WriteChangeLogCsv writes the header line, then pages through
 * the journal in reads of up to kRowsPerRead rows. Each row's key values go through KeyText, and
 * every field goes through CsvField inside WriteLine. Each read starts after the id of the
 * previous read's last row, and the export ends when a read comes back empty.
 */
#include "changelogcsv.h"

#include "changejournal.h"

#include <QIODevice>

namespace {

constexpr qsizetype kRowsPerRead = 10000;

QString KeyText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        // Byte values 0a ff become 0x0AFF, in upper-case digits.
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex().toUpper());
    case QMetaType::Double:
        // Seventeen significant digits read back as the same double, so 0.1 is written as
        // 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return value.toString();
    }
}

void WriteLine(QIODevice& out, const QStringList& fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += CsvField(fields[i]);
    }
    line += QStringLiteral("\r\n");
    // The whole line is encoded first, so one write either takes all its bytes or the export
    // throws.
    const QByteArray bytes = line.toUtf8();
    if (out.write(bytes) != bytes.size())
        throw JournalError(QStringLiteral("The change log could not be saved: %1").arg(out.errorString()));
}

}  // namespace

QString CsvField(QStringView text)
{
    // Quoting is chosen by scanning the view. A field that needs none is copied as it stands.
    const bool quoted = text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('\r'))
                        || text.contains(QLatin1Char('\n')) || text.startsWith(QLatin1Char(' '))
                        || text.endsWith(QLatin1Char(' '));
    if (!quoted)
        return text.toString();
    QString field = text.toString();
    // For example, say "hi" becomes "say ""hi""" once the outer quotes are added.
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

void WriteChangeLogCsv(ChangeJournal& journal, QIODevice& out)
{
    const QStringList& keyColumns = journal.header().keyColumns;
    // No key columns means the run worked by value, which adds the Rows column to the header and
    // to every line.
    const bool byValue = keyColumns.isEmpty();
    QStringList names = keyColumns;
    names << QStringLiteral("Old text") << QStringLiteral("New text");
    if (byValue)
        names << QStringLiteral("Rows");
    WriteLine(out, names);
    qint64 after = 0;
    for (;;) {
        const std::vector<ChangeJournal::Row> rows = journal.rowsAfter(after, kRowsPerRead, false);
        if (rows.empty())
            return;
        for (const ChangeJournal::Row& row : rows) {
            QStringList fields;
            for (const QVariant& key : row.keys)
                fields << KeyText(key);
            fields << row.oldText << row.newText;
            if (byValue)
                fields << QString::number(row.rows);
            WriteLine(out, fields);
        }
        // The next read asks for rows after this id, so each row is written once.
        after = rows.back().id;
    }
}
