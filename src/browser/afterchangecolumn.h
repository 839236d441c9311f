#pragma once

#include "caserule.h"

#include <QObject>

#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

// The preview list's "After change" column: each entry's text as the chosen mode's stored rule,
// with the window's case options, writes it to the database, kept up to date as entries arrive
// or are rewritten and as the mode or an option changes, without reading the database.
class AfterChangeColumn : public QObject {
public:
    AfterChangeColumn(QTreeWidget* list, int column, QObject* parent = nullptr);

    // No mode leaves the column empty.
    void setMode(std::optional<CaseMode> mode);
    std::optional<CaseMode> mode() const { return m_mode; }
    void setOptions(CaseOptions options);

private:
    void update(QTreeWidgetItem* item);
    void updateAll();
    void rebuildRule();

    QTreeWidget* m_list;
    int m_column;
    std::optional<CaseMode> m_mode;
    CaseOptions m_options;
    std::optional<CaseRule> m_rule;
};
