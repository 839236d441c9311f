#pragma once

#include "database.h"

class QSqlQuery;

// Catalogue and driver calls that Qt's ODBC driver does not offer, made on its native handles.
std::vector<CatalogueRow> ReadTableCatalogue(void* connectionHandle);
QString ReadDbmsName(void* connectionHandle);
void SetQueryTimeout(QSqlQuery& preparedQuery, int seconds);
