/*
 * Fills one column of a tree list with each top-level entry's column-0 text passed through a
 * CaseRule built from the current mode and options. Each call to setMode or setOptions rebuilds
 * the rule and refills every row. Between those calls, newly inserted top-level rows and edits to
 * column 0 refresh only the rows concerned.
 */
#include "afterchangecolumn.h"

#include <QAbstractItemModel>
#include <QTreeWidget>

AfterChangeColumn::AfterChangeColumn(QTreeWidget* list, int column, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_column(column)
{
    connect(m_list->model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        if (parent.isValid())
            return;
        for (int row = first; row <= last; ++row)
            update(m_list->topLevelItem(row));
    });
    // Whatever rewrites an entry's own text (the preview after a run) rewrites its column too.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int changed) {
        // Only column 0 triggers a refresh. Writing the result column raises itemChanged for that
        // column, so this check keeps update from calling itself again.
        if (changed == 0)
            update(item);
    });
}

void AfterChangeColumn::setMode(std::optional<CaseMode> mode)
{
    m_mode = mode;
    rebuildRule();
}

void AfterChangeColumn::setOptions(CaseOptions options)
{
    m_options = std::move(options);
    rebuildRule();
}

void AfterChangeColumn::rebuildRule()
{
    m_rule.reset();
    if (m_mode)
        m_rule.emplace(*m_mode, m_options);
    updateAll();
}

void AfterChangeColumn::update(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString after = m_rule ? m_rule->apply(item->text(0)) : QString();
    if (item->text(m_column) != after)
        item->setText(m_column, after);
}

void AfterChangeColumn::updateAll()
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        update(m_list->topLevelItem(row));
}
