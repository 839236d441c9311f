#pragma once

#include <QString>
#include <QStringView>

class ChangeJournal;
class QIODevice;

// A change log as CSV (RFC 4180), for an audit trail: a line of column names, then one line per
// row the run changed: its key values, its old text and its new text. A run without a key found
// its rows by value: each line then holds an old text, its new text and the rows that held it.
// UTF-8 without a byte-order mark, lines ending in CR LF; a field is quoted, its quotes doubled,
// when it holds a quote, a comma or a line break (or starts or ends with a space). Key values
// appear as the run read them; bytes as 0x and hexadecimal digits; a null as an empty field.
void WriteChangeLogCsv(ChangeJournal& journal, QIODevice& out);

// One field as it stands in a line.
QString CsvField(QStringView text);
