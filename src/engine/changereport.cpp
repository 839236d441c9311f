/*
 * Builds the texts that tell the user how a change run or an undo ended. Every count goes through
 * FormatCount, which groups thousands with an English locale whatever the system language is.
 * Row-level refusal texts name the row through RowCondition, which renders each key column with
 * ShownValue, then add the driver's text after a CR LF. Summary and detail texts pick singular or
 * plural wording, and add optional sentences or lines only when their count is non-zero.
 */
#include "changereport.h"

#include <QLocale>

namespace {

// Enough of a text to recognise the row by; the rest is left out.
constexpr qsizetype kShownCharacters = 60;

// Renders one key value for a condition. An invalid or null value gives NULL without quotes.
// Integers, doubles and booleans are shown bare; everything else is quoted.
QString ShownValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return value.toString();
    default:
        break;
    }
    QString text = value.toString();
    // Truncation happens before quotes are doubled, so a shortened text keeps its first 60
    // characters. Doubling can still make it longer. A 70-character text shows as its first 60
    // characters followed by ...'.
    const bool shortened = text.size() > kShownCharacters;
    if (shortened)
        text.truncate(kShownCharacters);
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + (shortened ? QStringLiteral("...'") : QStringLiteral("'"));
}

}  // namespace

QString FormatCount(qsizetype count)
{
    // The count is widened to qlonglong to pick QLocale's integer overload.
    return QLocale(QLocale::English).toString(qlonglong(count));
}

QString RowCondition(const RowName& name)
{
    QStringList parts;
    for (qsizetype i = 0; i < name.columns.size(); ++i)
        parts << name.columns.at(i) + QStringLiteral(" = ") + ShownValue(name.values.value(i));
    return parts.join(QStringLiteral(", "));
}

QString RefusedRowText(const RowName& name, const QString& driverText)
{
    // A row found by value may stand for many rows, hence the plural sentence.
    const QString sentence = name.byValue ? QStringLiteral("The rows where %1 were not changed; they keep their old text.")
                                          : QStringLiteral("The row where %1 was not changed; it keeps its old text.");
    // CR LF separates the row condition from the driver's own message.
    return sentence.arg(RowCondition(name)) + QStringLiteral("\r\n") + driverText;
}

QString RefusalSummaryText(qsizetype refused, int unshownMessages)
{
    // Only exactly 1 takes the singular. A count of 0 reads "0 rows were refused".
    QString text = refused == 1 ? QStringLiteral("1 row was refused in all and keeps its old text.")
                                : QStringLiteral("%1 rows were refused in all and keep their old text.").arg(FormatCount(refused));
    // The extra sentence appears only when some server messages were held back. With 3 of them, it
    // reads "Refusals with 3 further server messages were counted but not shown."
    if (unshownMessages > 0) {
        text += QStringLiteral(" Refusals with %1 further server messages were counted but not shown.")
                    .arg(FormatCount(unshownMessages));
    }
    return text;
}

QString StoppedText(qsizetype changed)
{
    return QStringLiteral("Stopped. %1 rows were changed; the others keep their old text.").arg(FormatCount(changed));
}

QString CountsDetailText(const ChangeCounts& counts)
{
    // These five lines always appear, in this order. The two below are added only when their
    // counts are above zero. The lines are joined with a bare newline, unlike the CR LF in the row
    // texts.
    QStringList lines{
        QStringLiteral("Rows read: %1").arg(FormatCount(counts.read)),
        QStringLiteral("Changed: %1").arg(FormatCount(counts.changed)),
        QStringLiteral("Already in the target case: %1").arg(FormatCount(counts.alreadyInCase)),
        QStringLiteral("Refused by the server (old text kept): %1").arg(FormatCount(counts.refused)),
        QStringLiteral("Left alone because they changed since the read: %1").arg(FormatCount(counts.changedMeanwhile)),
    };
    if (counts.leftAlone > 0)
        lines << QStringLiteral("Left alone as cased by hand (capitals and small letters): %1")
                     .arg(FormatCount(counts.leftAlone));
    if (counts.notText > 0)
        lines << QStringLiteral("Null or not text (never rewritten): %1").arg(FormatCount(counts.notText));
    return lines.join(QLatin1Char('\n'));
}

QString RefusedUndoRowText(const RowName& name, const QString& driverText)
{
    // RowCondition gives no plural form here; an undo's refused row is always named as a single
    // row.
    return QStringLiteral("The row where %1 was not put back; it keeps the text the last run gave it.")
               .arg(RowCondition(name))
           + QStringLiteral("\r\n") + driverText;
}

QString UndoRefusalSummaryText(qsizetype refused, int unshownMessages)
{
    QString text = refused == 1
                       ? QStringLiteral("1 row was refused in all and keeps the text the last run gave it.")
                       : QStringLiteral("%1 rows were refused in all and keep the text the last run gave them.")
                             .arg(FormatCount(refused));
    if (unshownMessages > 0) {
        text += QStringLiteral(" Refusals with %1 further server messages were counted but not shown.")
                    .arg(FormatCount(unshownMessages));
    }
    return text;
}

QString UndoneText(qsizetype restored, qsizetype changedSince)
{
    QString text = QStringLiteral("Undone. %1 rows have their old text again.").arg(FormatCount(restored));
    // The sentence about rows changed since the run is added only for a non-zero count.
    if (changedSince != 0)
        text += QStringLiteral(" %1 rows had been changed since and were left alone.").arg(FormatCount(changedSince));
    return text;
}

QString StoppedUndoText(qsizetype restored)
{
    return QStringLiteral("Stopped. %1 rows have their old text again; \"Undo Last Change\" puts back the others.")
        .arg(FormatCount(restored));
}

QString UndoCountsDetailText(const ChangeCounts& counts, qsizetype changedByValue)
{
    // During an undo, counts.read holds the rows still to put back and counts.changed holds those
    // put back. The by-value line appears only when such rows exist.
    QStringList lines{
        QStringLiteral("Rows the last run changed, still to put back: %1").arg(FormatCount(counts.read)),
        QStringLiteral("Put back: %1").arg(FormatCount(counts.changed)),
        QStringLiteral("Refused by the server (the run's text kept): %1").arg(FormatCount(counts.refused)),
        QStringLiteral("Left alone because they changed since the run: %1").arg(FormatCount(counts.changedMeanwhile)),
    };
    if (changedByValue > 0) {
        lines << QStringLiteral("Changed by the run through their value (a key held a null), never put back: %1")
                     .arg(FormatCount(changedByValue));
    }
    return lines.join(QLatin1Char('\n'));
}
