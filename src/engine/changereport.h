#pragma once

#include "changeengine.h"

#include <QString>

// The texts a change run shows the user about its outcome.

// A count with thousands separators, the same whatever the system's language: 1,234,567.
QString FormatCount(qsizetype count);

// The row a refusal report names, as a condition: Id = 17, Region = 'North'. Long texts are
// shortened; single quotes are doubled as in SQL.
QString RowCondition(const RowName& name);

// The report of a refused row: the row named first, then the driver's text.
QString RefusedRowText(const RowName& name, const QString& driverText);

// The one box before "Done." when rows were refused.
QString RefusalSummaryText(qsizetype refused, int unshownMessages);

// After Stop.
QString StoppedText(qsizetype changed);

// The "Show Details..." text of the closing box: what became of the rows read.
QString CountsDetailText(const ChangeCounts& counts);

// The report of a row an undo could not put back.
QString RefusedUndoRowText(const RowName& name, const QString& driverText);
// The one box before the undo's closing box when rows were refused.
QString UndoRefusalSummaryText(qsizetype refused, int unshownMessages);
// The closing box of an undo: the rows put back, and those changed since the run.
QString UndoneText(qsizetype restored, qsizetype changedSince);
// After Stop during an undo.
QString StoppedUndoText(qsizetype restored);
// The "Show Details..." text of an undo's closing box; `changedByValue` are the run's rows that
// no undo can find (their key held a null).
QString UndoCountsDetailText(const ChangeCounts& counts, qsizetype changedByValue);
