#pragma once

#include "casemode.h"

#include <QString>

// Every rule maps character by character with the simple one-to-one case mapping, so the
// result always has exactly as many UTF-16 code units as the input.

QString UpperCase(const QString& text);
QString LowerCase(const QString& text);

// Lower-cases the text and capitalises the first character and every character that follows
// NUL, tab, line feed, vertical tab, form feed, carriage return or space.
QString ProperCase(const QString& text);

// Like ProperCase, but only space, tab and carriage return separate words; used for the preview.
QString PreviewProperCase(const QString& text);

// Upper-cases the first character and lower-cases all the others.
QString SentenceCase(const QString& text);

// The rule whose result a change run writes to the database in the given mode.
QString ApplyStoredRule(CaseMode mode, const QString& text);
