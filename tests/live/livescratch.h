#pragma once

#include "changeengine.h"
#include "liveserver.h"
#include "recordingobserver.h"

#include <QtTest>

#include <memory>

// The scratch database of one live test function, and what the tests do in it.
class LiveScratch {
public:
    void create() { m_name = LiveServer::createScratchDatabase(); }
    void drop()
    {
        if (!m_name.isEmpty())
            LiveServer::dropScratchDatabase(std::exchange(m_name, QString()));
    }

    const QString& name() const { return m_name; }
    ConnectionDetails details() const { return LiveServer::detailsFor(m_name); }
    void exec(const QStringList& statements) const { LiveServer::exec(m_name, statements); }
    QStringList texts(const QString& select) const { return Texts(LiveServer::column(m_name, select)); }
    bool isBabelfish() const { return texts(QStringLiteral("SELECT @@VERSION")).join(QString()).contains("Babelfish"); }

    // An engine that sends its rows the way this round of the tests does (the global data tag
    // "json": as JSON where the server takes it, else as bound rows).
    std::unique_ptr<ChangeEngine> engine(const TableName& table, const QString& field, CaseMode mode) const
    {
        auto made = std::make_unique<ChangeEngine>(details(), ChangeTarget{table, field, mode});
        QFETCH_GLOBAL(bool, json);
        made->setTransfer(json ? ChangeEngine::Transfer::JsonWherePossible : ChangeEngine::Transfer::BoundRows);
        return made;
    }

private:
    QString m_name;
};
