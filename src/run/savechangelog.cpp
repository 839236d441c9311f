/*
 * Saves the last run's change log as a CSV file. It suggests a name built from the record's table,
 * field and start time, and asks the chooser where to save. The chooser is a file dialog unless
 * `SetSaveFileChooser` has replaced it. It then opens the journal at the record's path and writes
 * it through a QSaveFile. Each step runs under the GuardedHandler, so a thrown error is reported
 * there rather than passed on.
 */
#include "savechangelog.h"

#include "changejournal.h"
#include "changelogcsv.h"
#include "form2.h"
#include "guardedhandler.h"
#include "undorecord.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

SaveFileChooser& Chooser()
{
    // Made on first use; `SetSaveFileChooser` assigns over it, so later saves ask the replacement.
    static SaveFileChooser chooser = [](QWidget* parent, const QString& suggested) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Change Log"), suggested,
                                            QStringLiteral("CSV files (*.csv);;All files (*)"));
    };
    return chooser;
}

// The table, field and time of the run, in a name every file system takes.
QString SuggestedName(const UndoRecord& record)
{
    const JournalHeader& header = record.header();
    // Each run of characters other than word characters, dots and hyphens becomes one underscore.
    // For example, field "Ship City" turns into "Ship_City", and a schema's dot stays.
    static const QRegularExpression unsafe(QStringLiteral("[^\\w.-]+"), QRegularExpression::UseUnicodePropertiesOption);
    const QString table = header.table.schema.isEmpty() ? header.table.name : header.table.schema + QLatin1Char('.') + header.table.name;
    QString name = QStringLiteral("%1-%2-%3").arg(table, header.field,
                                                  header.started.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    name.replace(unsafe, QStringLiteral("_"));
    // The suggested file goes in the user's home folder.
    return QDir::home().filePath(name + QStringLiteral(".csv"));
}

}  // namespace

void SetSaveFileChooser(SaveFileChooser chooser)
{
    Chooser() = std::move(chooser);
}

void SaveChangeLog(Form2& window, const UndoRecord& lastChange)
{
    // Without a run there is no log to save.
    if (!lastChange.hasRun())
        return;
    GuardedHandler handler(QStringLiteral("Form2.PushButton3_Click"), &window);
    QString path;
    // An empty path means the user cancelled, and nothing is written.
    if (!handler.step(100, [&] { path = Chooser()(&window, SuggestedName(lastChange)); }) || path.isEmpty())
        return;
    handler.step(102, [&] {
        const std::unique_ptr<ChangeJournal> journal = ChangeJournal::open(lastChange.journalPath());
        // Written beside the file and then put in its place: a failure never leaves half a file.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw JournalError(QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        // The journal is read and written out before the commit; a throw here leaves the target
        // path as it was.
        WriteChangeLogCsv(*journal, file);
        if (!file.commit())
            throw JournalError(QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    });
}
