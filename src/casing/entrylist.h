#pragma once

#include <QString>

// An ordered list of one-line entries whose texts are read and replaced in place; index 0 is
// the first entry.
class EntryList
{
public:
    virtual ~EntryList() = default;
    virtual qsizetype count() const = 0;
    virtual QString text(qsizetype index) const = 0;
    virtual void setText(qsizetype index, const QString& text) = 0;
};
