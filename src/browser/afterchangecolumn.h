#pragma once

#include "casemode.h"

#include <QObject>

#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

// The preview list's "After change" column: each entry's text as the chosen mode's stored rule
// writes it to the database, kept up to date as entries arrive or are rewritten and as the mode
// changes, without reading the database.
class AfterChangeColumn : public QObject {
public:
    AfterChangeColumn(QTreeWidget* list, int column, QObject* parent = nullptr);

    // No mode leaves the column empty.
    void setMode(std::optional<CaseMode> mode);
    std::optional<CaseMode> mode() const { return m_mode; }

private:
    void update(QTreeWidgetItem* item);
    void updateAll();

    QTreeWidget* m_list;
    int m_column;
    std::optional<CaseMode> m_mode;
};
