#pragma once

#include "entrylist.h"

#include <QString>
#include <QVariant>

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
    // An entry may carry a value the user does not see, such as the table its text names.
    void append(const QString& text, const QVariant& data = QVariant());
    // The selected entry's text; a failure when nothing is selected.
    QString selectedText() const;
    // The selected entry's hidden value (invalid when it has none); a failure when nothing is
    // selected.
    QVariant selectedData() const;
    QTreeWidget* widget() const { return m_widget; }

private:
    QTreeWidget* m_widget;
};
