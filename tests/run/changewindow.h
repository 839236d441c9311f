#pragma once

#include "changerun.h"
#include "savechangelog.h"
#include "form2.h"
#include "schemabrowser.h"
#include "sqlitefixture.h"
#include "undolastchange.h"
#include "undorecord.h"
#include "windowrun.h"

#include <QComboBox>
#include <QTest>
#include <QTreeWidget>

// A change window on an embedded database, driven as a user would: pick a table, a field
// and a mode, then "Start Changing" or "Undo Last Change".
struct ChangeWindow {
    ConnectionDetails details;
    UndoRecord lastChange;
    Form2 window;

    explicit ChangeWindow(const QString& databasePath)
        : details(SqliteFixture::detailsFor(databasePath))
        , window([this] { return details; })
    {
        window.setChangeRun([this] { ChangeRun(window, lastChange); });
        window.setUndoRun([this] { UndoLastChange(window, lastChange); });
        window.setSaveLogRun([this] { SaveChangeLog(window, lastChange); });
        window.Form_Load();
        // As at the program's start: the last run's change log, from an earlier window too.
        OfferLastChange(window, lastChange);
    }

    static void select(ReportList& list, const QString& text)
    {
        const auto items = list.widget()->findItems(text, Qt::MatchExactly);
        QVERIFY2(!items.isEmpty(), qPrintable("no entry " + text));
        list.widget()->setCurrentItem(items.first());
        items.first()->setSelected(true);
    }

    void choose(const QString& table, const QString& field, const QString& modeCaption)
    {
        ListUserTables(window.tableList(), details);
        select(window.tableList(), table);
        window.ListView1_Click();
        select(window.fieldList(), field);
        window.ListView2_Click();
        window.findChild<QComboBox*>("Combo1")->setCurrentText(modeCaption);
    }

    void start() { window.PushButton1_Click(); }
    void undo() { window.PushButton2_Click(); }
    void saveLog() { window.PushButton3_Click(); }
};
