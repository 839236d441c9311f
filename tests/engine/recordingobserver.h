#pragma once

#include "changeengine.h"

#include <QStringList>
#include <QVariantList>

// Records what the engine reports and can stop the run before a given row.
class RecordingObserver : public ChangeObserver {
public:
    qsizetype stopAt = -1;
    QList<qsizetype> failed;
    QStringList descriptions;

    bool rowStarting(qsizetype index, qsizetype) override { return stopAt < 0 || index < stopAt; }
    void rowFailed(qsizetype index, const QString& description) override
    {
        failed << index;
        descriptions << description;
    }
};

// Values as texts, the database null as "<null>".
inline QStringList Texts(const QVariantList& values)
{
    QStringList texts;
    for (const QVariant& value : values)
        texts << (value.isNull() ? QStringLiteral("<null>") : value.toString());
    return texts;
}
