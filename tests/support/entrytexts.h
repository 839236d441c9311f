#pragma once

#include "entrylist.h"

#include <QStringList>

// Every entry's text, in list order.
inline QStringList EntryTexts(const EntryList& list)
{
    QStringList texts;
    for (qsizetype i = 0; i < list.count(); ++i)
        texts << list.text(i);
    return texts;
}
