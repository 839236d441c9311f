#pragma once

#include <QString>

// Identifier between square brackets, a "]" inside it doubled, so any catalogued name is safe.
QString QuoteIdentifier(const QString& name);

// Text between single quotes with every single quote doubled.
QString QuoteLiteral(const QString& text);
