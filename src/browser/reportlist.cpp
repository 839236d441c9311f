/*
 * Adapts a QTreeWidget's top-level items to EntryList, reading and writing column 0 by index. It
 * also keeps an optional hidden value in each item's user-role data for lookups such as the
 * selected table.
 */
#include "reportlist.h"

#include "failure.h"

#include <QTreeWidget>

ReportList::ReportList(QTreeWidget* widget)
    : m_widget(widget)
{
}

qsizetype ReportList::count() const
{
    return m_widget->topLevelItemCount();
}

QString ReportList::text(qsizetype index) const
{
    // Indexes are narrowed to int for the widget and must name an existing row.
    return m_widget->topLevelItem(int(index))->text(0);
}

void ReportList::setText(qsizetype index, const QString& text)
{
    m_widget->topLevelItem(int(index))->setText(0, text);
}

void ReportList::clear()
{
    m_widget->clear();
}

void ReportList::append(const QString& text, const QVariant& data)
{
    const bool wasEmpty = m_widget->topLevelItemCount() == 0;
    auto* item = new QTreeWidgetItem(m_widget, QStringList{text});
    if (data.isValid())
        item->setData(0, Qt::UserRole, data);
    // Only the first entry added to an empty list becomes current and selected; later appends
    // leave the selection alone.
    if (wasEmpty) {
        m_widget->setCurrentItem(item);
        item->setSelected(true);
    }
}

QString ReportList::selectedText() const
{
    const QList<QTreeWidgetItem*> selected = m_widget->selectedItems();
    if (selected.isEmpty())
        throw Failure(QStringLiteral("No entry is selected in the list."));
    // When several entries are selected, the first in the widget's selection list is used.
    return selected.first()->text(0);
}

QVariant ReportList::selectedData() const
{
    const QList<QTreeWidgetItem*> selected = m_widget->selectedItems();
    if (selected.isEmpty())
        throw Failure(QStringLiteral("No entry is selected in the list."));
    return selected.first()->data(0, Qt::UserRole);
}
