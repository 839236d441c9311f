#pragma once

#include "changeengine.h"

#include <QStringList>
#include <QVariantList>

#include <functional>

// Records what the engine reports and can stop the run before a given row.
class RecordingObserver : public ChangeObserver {
public:
    qsizetype stopAt = -1;
    QList<qsizetype> failed;
    QStringList descriptions;
    // With an engine, the name it gives each failed row while reporting it.
    ChangeEngine* engine = nullptr;
    QList<RowName> names;
    // Called as each row is started: after its piece was read, before its batch is sent.
    std::function<void(qsizetype)> onRowStarting;
    int commits = 0;

    bool rowStarting(qsizetype index, qsizetype) override
    {
        if (onRowStarting)
            onRowStarting(index);
        return stopAt < 0 || index < stopAt;
    }
    void rowFailed(qsizetype index, const QString& description) override
    {
        failed << index;
        descriptions << description;
        if (engine)
            names << engine->rowName(index);
    }
    void batchCommitted() override { ++commits; }
};

// Values as texts, the database null as "<null>".
inline QStringList Texts(const QVariantList& values)
{
    QStringList texts;
    for (const QVariant& value : values)
        texts << (value.isNull() ? QStringLiteral("<null>") : value.toString());
    return texts;
}
