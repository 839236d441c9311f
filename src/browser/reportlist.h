#pragma once

#include "entrylist.h"

#include <QString>

class QTreeWidget;

// A one-column report list seen as an ordered list of texts: the first entry added to an
// empty list becomes its selected entry.
class ReportList : public EntryList {
public:
    explicit ReportList(QTreeWidget* widget);

    qsizetype count() const override;
    QString text(qsizetype index) const override;
    void setText(qsizetype index, const QString& text) override;

    void clear();
    void append(const QString& text);
    // The selected entry's text; a failure when nothing is selected.
    QString selectedText() const;
    QTreeWidget* widget() const { return m_widget; }

private:
    QTreeWidget* m_widget;
};
