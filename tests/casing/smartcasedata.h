#pragma once

// Reads the Smart capitals data file (mode, input, expected, group; tab-separated, # starts a
// comment line, \n \t and \\ stand for a line break, a tab and a backslash).

#include "casemode.h"

#include <QFile>
#include <QList>
#include <QString>

struct SmartCaseRow {
    int line = 0;
    CaseMode mode = CaseMode::Proper;
    QString input;
    QString expected;
    QString group;
};

inline QString UnescapeSmartCaseField(const QString& field)
{
    QString text;
    for (qsizetype index = 0; index < field.size(); ++index) {
        const QChar unit = field.at(index);
        if (unit != u'\\' || index + 1 == field.size()) {
            text.append(unit);
            continue;
        }
        const QChar next = field.at(++index);
        text.append(next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next);
    }
    return text;
}

// The rows of the file; a line that is not four fields naming a mode fails the whole read.
inline bool ReadSmartCaseRows(const QString& path, QList<SmartCaseRow>* rows, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString& line = lines.at(index);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        const std::optional<CaseMode> mode = fields.size() == 4 ? ModeFromCaption(fields.at(0)) : std::nullopt;
        if (!mode) {
            *error = QStringLiteral("%1:%2: not a row").arg(path).arg(index + 1);
            return false;
        }
        rows->append({int(index + 1), *mode, UnescapeSmartCaseField(fields.at(1)),
                      UnescapeSmartCaseField(fields.at(2)), fields.at(3)});
    }
    return true;
}
