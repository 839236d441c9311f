/*
 * Pins the exact SQL text and bound values that the change statement builders produce for each
 * dialect, by comparing each builder's output with a fixed expected string. Qt Test data functions
 * supply rows of inputs and expected text, and the matching test slot fetches them by column name
 * and compares one builder's result; the other slots compare directly. The SQL Server forms double
 * quotes and closing brackets, compare texts exactly through a cast to nvarchar(max) under a
 * binary collation plus a DATALENGTH check, and embed texts as N'' literals, while the SQLite
 * forms bind the texts. Batch statements are checked for the temporary table they create, fill,
 * update from and query, including the code-page fit column and the JSON path.
 */
#include "changestatement.h"
#include "jsonrows.h"

#include <QTest>

// The statements the change run sends; the SQL Server text is the product's and pinned here.
class TestChangeStatement : public QObject {
    Q_OBJECT

private slots:
    void sqlServerText_data()
    {
        // Column names here must match the QFETCH names in sqlServerText, or the fetch fails at
        // run time.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("expected");

        // A single quote inside either text is doubled in its literal, so O'neil becomes
        // N'O''neil' both in the WHERE comparison and in the DATALENGTH check.
        QTest::newRow("quote doubled in both texts")
            << "People" << "Name" << "O'neil" << "O'NEIL"
            << "UPDATE [People] SET [Name] = N'O''NEIL' "
               "WHERE CAST([Name] AS nvarchar(max)) COLLATE Latin1_General_BIN2 = N'O''neil' "
               "AND DATALENGTH(CAST([Name] AS nvarchar(max))) = DATALENGTH(N'O''neil');";
        // Empty texts still yield N'' literals in the SET, the comparison and the DATALENGTH
        // check; none is left out.
        QTest::newRow("empty texts of a null or empty value")
            << "People" << "Name" << "" << ""
            << "UPDATE [People] SET [Name] = N'' "
               "WHERE CAST([Name] AS nvarchar(max)) COLLATE Latin1_General_BIN2 = N'' "
               "AND DATALENGTH(CAST([Name] AS nvarchar(max))) = DATALENGTH(N'');";
        // A closing bracket in a table or field name is doubled inside its brackets: Odd]Table is
        // written [Odd]]Table], and F]ld appears as [F]]ld] in the SET, the CAST and the
        // DATALENGTH.
        QTest::newRow("closing bracket in names doubled")
            << "Odd]Table" << "F]ld" << "a" << "A"
            << "UPDATE [Odd]]Table] SET [F]]ld] = N'A' "
               "WHERE CAST([F]]ld] AS nvarchar(max)) COLLATE Latin1_General_BIN2 = N'a' "
               "AND DATALENGTH(CAST([F]]ld] AS nvarchar(max))) = DATALENGTH(N'a');";
        // Greek letters and a character outside the Basic Multilingual Plane go into the N''
        // literals unchanged, with no escaping.
        QTest::newRow("non-Latin text kept as Unicode literal")
            << "T" << "F" << QString::fromUtf8("ελένη 𐐷") << QString::fromUtf8("ΕΛΈΝΗ 𐐏")
            << QString::fromUtf8("UPDATE [T] SET [F] = N'ΕΛΈΝΗ 𐐏' "
                                 "WHERE CAST([F] AS nvarchar(max)) COLLATE Latin1_General_BIN2 = N'ελένη 𐐷' "
                                 "AND DATALENGTH(CAST([F] AS nvarchar(max))) = DATALENGTH(N'ελένη 𐐷');");
    }

    void sqlServerText()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QString, expected);
        const BoundStatement statement = ChangeStatement(SqlDialect::SqlServer, table, field, oldText, newText);
        QCOMPARE(statement.text, expected);
        // An empty values list shows the SQL Server form carries both texts only as literals in
        // its text.
        QVERIFY(statement.values.isEmpty());
    }

    void sqliteBindsTheTexts()
    {
        // SQLite's driver rejects SQL text outside the Basic Multilingual Plane: texts are bound.
        const BoundStatement statement =
            ChangeStatement(SqlDialect::Sqlite, "People", "Name", QString::fromUtf8("o'𐐷"), QString::fromUtf8("O'𐐏"));
        // The SQLite form quotes names with backticks, casts the field to TEXT and compares under
        // BINARY; both texts become placeholders, and there is no DATALENGTH check.
        QCOMPARE(statement.text, QString("UPDATE `People` SET `Name` = ? WHERE CAST(`Name` AS TEXT) = ? COLLATE BINARY;"));
        // Values follow placeholder order: the new text for SET first, then the old text for
        // WHERE, with their quotes left as they are since they are bound.
        QCOMPARE(statement.values, QVariantList({QString::fromUtf8("O'𐐏"), QString::fromUtf8("o'𐐷")}));
    }

    // The batch statements of a run, on SQL Server: by key, and by value for a table without one.
    void sqlServerBatchText()
    {
        const BatchStatements byKey = BatchTableStatements(SqlDialect::SqlServer, "People", "Name", {"Id"});
        // columns counts the values each temporary row takes when filled: one per key column plus
        // old and new, so one key gives 3.
        QCOMPARE(byKey.columns, 3);
        // One column per ALTER TABLE, in a plain batch; the temporary table's own columns quoted.
        QCOMPARE(byKey.create,
                 QString("IF OBJECT_ID('tempdb..#velquor_case_rows') IS NULL BEGIN SELECT TOP 0 [Id] AS [k0] INTO "
                         "#velquor_case_rows FROM [People] UNION ALL SELECT TOP 0 [Id] AS [k0] FROM [People]; ALTER TABLE "
                         "#velquor_case_rows ADD [old] nvarchar(max) COLLATE Latin1_General_BIN2 NOT NULL; ALTER TABLE "
                         "#velquor_case_rows ADD [new] nvarchar(max) NOT NULL; END;"));
        // clear deletes the staged rows but keeps the temporary table, which the create's IF
        // OBJECT_ID guard then leaves in place.
        QCOMPARE(byKey.clear, QString("DELETE FROM #velquor_case_rows;"));
        // insert(n) gives n groups of placeholders, one per column; insert(2) with three columns
        // has six placeholders, ordered key, old, new per row.
        QCOMPARE(byKey.insert(2),
                 QString("INSERT INTO #velquor_case_rows ([k0], [old], [new]) VALUES (?, ?, ?), (?, ?, ?);"));
        // Each table row is joined to its staged row by key, and the new text is applied only
        // where the current value still equals the staged old one by binary collation and byte
        // length, so a row changed meanwhile keeps its value.
        QCOMPARE(byKey.update,
                 QString("UPDATE t SET [Name] = p.[new] FROM [People] AS t INNER JOIN #velquor_case_rows AS p ON "
                         "t.[Id] = p.[k0] AND CAST(t.[Name] AS nvarchar(max)) COLLATE Latin1_General_BIN2 = p.[old] AND "
                         "DATALENGTH(CAST(t.[Name] AS nvarchar(max))) = DATALENGTH(p.[old]);"));
        // With no storage argument there is no refused query.
        QVERIFY(byKey.refused.isEmpty());
        // Kept to the range of the batch's first key, as the server holds it.
        QCOMPARE(BatchTableStatements(SqlDialect::SqlServer, "People", "Name", {"A", "B"}, {}, true).update,
                 QString("UPDATE t SET [Name] = p.[new] FROM [People] AS t INNER JOIN #velquor_case_rows AS p ON "
                         "t.[A] = p.[k0] AND t.[B] = p.[k1] AND CAST(t.[Name] AS nvarchar(max)) COLLATE "
                         "Latin1_General_BIN2 = p.[old] AND DATALENGTH(CAST(t.[Name] AS nvarchar(max))) = "
                         "DATALENGTH(p.[old]) WHERE t.[A] BETWEEN (SELECT MIN([k0]) FROM #velquor_case_rows) AND "
                         "(SELECT MAX([k0]) FROM #velquor_case_rows);"));
        // The whole batch in one flat JSON array, put back together in rows of three values.
        QCOMPARE(byKey.insertJson,
                 QString("INSERT INTO #velquor_case_rows ([k0], [old], [new]) SELECT MAX(CASE WHEN v.n % 3 = 0 THEN "
                         "v.[value] END), MAX(CASE WHEN v.n % 3 = 1 THEN v.[value] END), MAX(CASE WHEN v.n % 3 = 2 THEN "
                         "v.[value] END) FROM (SELECT CAST([key] AS int) AS n, [value] FROM OPENJSON(?)) AS v GROUP BY "
                         "v.n / 3;"));
        // In insertJson each element's index n gives its row as n / 3 and its column as n % 3:
        // element 4 is row 1, column old. jsonProbe is a fixed query that only parses a
        // one-element array with OPENJSON.
        QCOMPARE(byKey.jsonProbe, QString("SELECT COUNT(*) FROM OPENJSON(N'[1]');"));

        // An empty key list gives the by-value form; the table name's bracket is still doubled.
        const BatchStatements byValue = BatchTableStatements(SqlDialect::SqlServer, "Odd]T", "Name", {});
        // Without a key each staged row holds only old and new, so two columns.
        QCOMPARE(byValue.columns, 2);
        // With no key column to copy a type from, the temporary table is created directly with
        // old, under the binary collation, and new.
        QCOMPARE(byValue.create,
                 QString("IF OBJECT_ID('tempdb..#velquor_case_rows') IS NULL CREATE TABLE #velquor_case_rows ([old] "
                         "nvarchar(max) COLLATE Latin1_General_BIN2 NOT NULL, [new] nvarchar(max) NOT NULL);"));
        // insert(1) gives a single group of two placeholders.
        QCOMPARE(byValue.insert(1), QString("INSERT INTO #velquor_case_rows ([old], [new]) VALUES (?, ?);"));
        // By value the join matches on the old text alone, so every row holding that text gets the
        // same new text.
        QCOMPARE(byValue.update,
                 QString("UPDATE t SET [Name] = p.[new] FROM [Odd]]T] AS t INNER JOIN #velquor_case_rows AS p ON "
                         "CAST(t.[Name] AS nvarchar(max)) COLLATE Latin1_General_BIN2 = p.[old] AND "
                         "DATALENGTH(CAST(t.[Name] AS nvarchar(max))) = DATALENGTH(p.[old]);"));
    }

    // A table outside the default schema is named with its schema in every statement.
    void schemaQualified_data()
    {
        // Each row holds a statement already built and the exact text it must equal, so one slot
        // checks builders of different kinds.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("expected");
        // TableName takes the schema first and then the table; odd has a bracket in its schema and
        // a dot in its table name.
        const TableName sales(QStringLiteral("sales"), QStringLiteral("Customer"));
        const TableName odd(QStringLiteral("a]b"), QStringLiteral("c.d"));
        // ColumnSelect lists the field first and then the key columns.
        QTest::newRow("column select") << ColumnSelect(SqlDialect::SqlServer, sales, "Name", {"Id"})
                                       << "SELECT [Name], [Id] FROM [sales].[Customer]";
        // Only the closing bracket is doubled; the dot in c.d stays inside its brackets, so it is
        // not read as another name part.
        QTest::newRow("names with bracket and dot") << ColumnSelect(SqlDialect::SqlServer, odd, "Name")
                                                    << "SELECT [Name] FROM [a]]b].[c.d]";
        // The keyed form binds every value: new text, each key, then the old text for the
        // comparison and for DATALENGTH, four placeholders for one key.
        QTest::newRow("keyed row")
            << KeyedChangeStatement(SqlDialect::SqlServer, sales, "Name", {"Id"})
            << "UPDATE [sales].[Customer] SET [Name] = ? WHERE [Id] = ? AND "
               "CAST([Name] AS nvarchar(max)) COLLATE Latin1_General_BIN2 = ? AND DATALENGTH(CAST([Name] AS "
               "nvarchar(max))) = DATALENGTH(?);";
        // Only the text of the BoundStatement is compared here.
        QTest::newRow("row by value") << ChangeStatement(SqlDialect::SqlServer, sales, "Name", "a", "A").text
                                      << "UPDATE [sales].[Customer] SET [Name] = N'A' WHERE CAST([Name] AS nvarchar(max)) COLLATE Latin1_General_BIN2 = "
                                         "N'a' AND DATALENGTH(CAST([Name] AS nvarchar(max))) = DATALENGTH(N'a');";
        // section(';', 0, 0) keeps the text before the first semicolon: the SELECT TOP 0 INTO that
        // takes the key column from the schema-qualified table.
        QTest::newRow("batch table made from the key")
            << BatchTableStatements(SqlDialect::SqlServer, sales, "Name", {"Id"}).create.section(QLatin1Char(';'), 0, 0)
            << "IF OBJECT_ID('tempdb..#velquor_case_rows') IS NULL BEGIN SELECT TOP 0 [Id] AS [k0] INTO "
               "#velquor_case_rows FROM [sales].[Customer] UNION ALL SELECT TOP 0 [Id] AS [k0] FROM [sales].[Customer]";
        // Cutting before " AS p" keeps just the head of the by-value UPDATE, enough to see the
        // qualified table name.
        QTest::newRow("batch update")
            << BatchTableStatements(SqlDialect::SqlServer, sales, "Name", {}).update.section(QLatin1String(" AS p"), 0, 0)
            << "UPDATE t SET [Name] = p.[new] FROM [sales].[Customer] AS t INNER JOIN #velquor_case_rows";
        // The embedded engine has no schemas: a bare name stays bare.
        QTest::newRow("embedded engine") << ColumnSelect(SqlDialect::Sqlite, "People", "Name")
                                         << "SELECT `Name` FROM `People`";
    }

    void schemaQualified()
    {
        QFETCH(QString, statement);
        QFETCH(QString, expected);
        QCOMPARE(statement, expected);
    }

    // A field that keeps a code page: each new text is stored by the server in a column of the
    // field's own type and collation, and the UPDATE leaves out every one that came back changed.
    void codePageCheck()
    {
        // With its first member true, the builders add a fit column declared with the given type
        // and collation.
        const FieldStorage storage{true, QStringLiteral("varchar(40)"), QStringLiteral("SQL_Latin1_General_CP1_CI_AS")};
        const BatchStatements byKey = BatchTableStatements(SqlDialect::SqlServer, "People", "Name", {"Id"}, storage);
        QVERIFY2(byKey.create.endsWith("ALTER TABLE #velquor_case_rows ADD [fit] varchar(40) COLLATE "
                                       "SQL_Latin1_General_CP1_CI_AS NULL; END;"),
                 qPrintable(byKey.create));
        // fit copies each staged new text into the fit column, where the server converts it to the
        // field's type and collation.
        QCOMPARE(byKey.fit, QString("UPDATE #velquor_case_rows SET [fit] = [new];"));
        // unchanged holds when the converted value is not null and, cast back to nvarchar(max),
        // equals the new text exactly by binary collation and byte length.
        const QString unchanged = "p.[fit] IS NOT NULL AND CAST(p.[fit] AS nvarchar(max)) COLLATE Latin1_General_BIN2 = "
                                  "p.[new] AND DATALENGTH(CAST(p.[fit] AS nvarchar(max))) = DATALENGTH(p.[new])";
        // refused selects old, fit and a 1 or 0 flag for each row whose conversion did not give
        // back the new text, and also for rows whose new text holds any character outside space to
        // tilde, even when unchanged holds.
        QCOMPARE(byKey.refused, "SELECT p.[old], p.[fit], CASE WHEN " + unchanged + " THEN 1 ELSE 0 END FROM "
                                "#velquor_case_rows AS p WHERE NOT (" + unchanged + ") OR p.[new] COLLATE "
                                "Latin1_General_BIN2 LIKE N'%[^ -~]%';");
        // forget sets fit to NULL for the rows of one old text, bound twice for equality and
        // length; a NULL fit makes unchanged false, so the update skips those rows.
        QCOMPARE(byKey.forget, QString("UPDATE #velquor_case_rows SET [fit] = NULL WHERE [old] = ? AND "
                                       "DATALENGTH([old]) = DATALENGTH(?);"));
        // The update also requires unchanged, so a row whose new text does not come back intact
        // from the field's type keeps its old text.
        QVERIFY2(byKey.update.endsWith(" AND " + unchanged + ";"), qPrintable(byKey.update));
        // The temporary rows are still filled with keys, old and new only.
        QCOMPARE(byKey.columns, 3);

        // By value the fit column is added to the CREATE TABLE's own column list rather than by
        // ALTER TABLE.
        const BatchStatements byValue = BatchTableStatements(SqlDialect::SqlServer, "People", "Name", {}, storage);
        QVERIFY2(byValue.create.endsWith("[new] nvarchar(max) NOT NULL, [fit] varchar(40) COLLATE "
                                         "SQL_Latin1_General_CP1_CI_AS NULL);"),
                 qPrintable(byValue.create));
        // Unicode fields and the embedded engine have no such column.
        QVERIFY(BatchTableStatements(SqlDialect::SqlServer, "People", "Name", {}).fit.isEmpty());
        // With the SQLite dialect the storage argument gives no refused query.
        QVERIFY(BatchTableStatements(SqlDialect::Sqlite, "People", "Name", {}, storage).refused.isEmpty());
    }

    // Type and collation come from the server's catalogue, but only their plain forms ever reach
    // a statement.
    void codePageDeclaration_data()
    {
        // Each row gives a catalogue type and collation and the declaration the fit column must
        // get.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("collation");
        QTest::addColumn<QString>("declared");
        QTest::newRow("varchar") << "varchar(40)" << "Latin1_General_CI_AS" << "varchar(40) COLLATE Latin1_General_CI_AS";
        // An empty collation drops the COLLATE clause.
        QTest::newRow("char") << "char(12)" << "" << "char(12)";
        // A max length and the text type pass through as given.
        QTest::newRow("max") << "varchar(max)" << "Japanese_CI_AS" << "varchar(max) COLLATE Japanese_CI_AS";
        QTest::newRow("text") << "text" << "Latin1_General_CS_AS" << "text COLLATE Latin1_General_CS_AS";
        // An empty type falls back to varchar(max), keeping the collation.
        QTest::newRow("unknown type") << "" << "Latin1_General_CI_AS" << "varchar(max) COLLATE Latin1_General_CI_AS";
        // A type that is not in a plain form is replaced as a whole by varchar(max).
        QTest::newRow("odd type") << "varchar(1)); DROP TABLE t; --" << "" << "varchar(max)";
        // A collation that is not a plain name is dropped while the type is kept.
        QTest::newRow("odd collation") << "varchar(9)" << "x; DROP TABLE t" << "varchar(9)";
    }

    void codePageDeclaration()
    {
        QFETCH(QString, type);
        QFETCH(QString, collation);
        QFETCH(QString, declared);
        const BatchStatements statements =
            BatchTableStatements(SqlDialect::SqlServer, "People", "Name", {}, FieldStorage{true, type, collation});
        // By value the fit column ends the CREATE TABLE, so its declaration sits just before "
        // NULL);".
        QVERIFY2(statements.create.endsWith("[fit] " + declared + " NULL);"), qPrintable(statements.create));
    }

    void sqlServerKeyedRowText()
    {
        // With two key columns each gets its own equality, in the order given, before the old-text
        // comparison.
        QCOMPARE(KeyedChangeStatement(SqlDialect::SqlServer, "People", "Name", {"A", "B"}),
                 QString("UPDATE [People] SET [Name] = ? WHERE [A] = ? AND "
                         "[B] = ? AND CAST([Name] AS nvarchar(max)) COLLATE Latin1_General_BIN2 = ? AND "
                         "DATALENGTH(CAST([Name] AS nvarchar(max))) = DATALENGTH(?);"));
        // The old text is bound once for the comparison and once more for its length.
        QCOMPARE(KeyedChangeValues(SqlDialect::SqlServer, "a ", "A ", {7, "x"}), (QVariantList{"A ", 7, "x", "a ", "a "}));
        // On SQLite the values are the new text, the keys, then the old text once; trailing spaces
        // stay in every bound text.
        QCOMPARE(KeyedChangeValues(SqlDialect::Sqlite, "a ", "A ", {7}), (QVariantList{"A ", 7, "a "}));
    }

    // Which rows of a batch its UPDATE left alone: compared exactly with the new text, as the
    // UPDATE compares the old.
    void sqlServerUnchangedRowsText()
    {
        // The keys of every staged row that no table row, matched by the same keys, now holds with
        // the new text exactly; the bracket in the qualified table name is doubled.
        QCOMPARE(UnchangedBatchRows(SqlDialect::SqlServer, TableName("sales", "Cust]omers"), "Name", {"A", "B"}),
                 QString("SELECT p.[k0], p.[k1] FROM #velquor_case_rows AS p WHERE NOT EXISTS (SELECT 1 FROM "
                         "[sales].[Cust]]omers] AS t WHERE t.[A] = p.[k0] AND t.[B] = p.[k1] AND CAST(t.[Name] AS "
                         "nvarchar(max)) COLLATE Latin1_General_BIN2 = p.[new] AND DATALENGTH(CAST(t.[Name] AS "
                         "nvarchar(max))) = DATALENGTH(p.[new]));"));
    }

    // Which rows of a batch its UPDATE will leave alone, read before it: compared exactly with
    // the old text, as the UPDATE compares it.
    void sqlServerChangedRowsText()
    {
        // Identical to the query above except that p.[old] takes the place of p.[new].
        QCOMPARE(ChangedBatchRows(SqlDialect::SqlServer, TableName("sales", "Cust]omers"), "Name", {"A", "B"}),
                 QString("SELECT p.[k0], p.[k1] FROM #velquor_case_rows AS p WHERE NOT EXISTS (SELECT 1 FROM "
                         "[sales].[Cust]]omers] AS t WHERE t.[A] = p.[k0] AND t.[B] = p.[k1] AND CAST(t.[Name] AS "
                         "nvarchar(max)) COLLATE Latin1_General_BIN2 = p.[old] AND DATALENGTH(CAST(t.[Name] AS "
                         "nvarchar(max))) = DATALENGTH(p.[old]));"));
    }

    // Which values travel in a batch's JSON text: only those every engine brings back exactly.
    // Babelfish cuts a text of more than 4,000 UTF-16 units short and hands escapes back
    // unresolved, so such texts, and keys that are neither whole numbers nor texts, go bound.
    void jsonCarries_data()
    {
        // Each row gives a value and whether JsonRows::carriesValue accepts it for the JSON text.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("carried");
        // The row names count this text as two UTF-16 units, so 3998 units plus it make 4000.
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("plain text") << QVariant("o'neil & [co] caf\u00e9 / ~") << true;
        QTest::newRow("empty text") << QVariant("") << true;
        // 4000 units is the longest text carried; one unit more makes it go bound.
        QTest::newRow("4000 units") << QVariant(QString("a").repeated(4000)) << true;
        QTest::newRow("4001 units") << QVariant(QString("a").repeated(4001)) << false;
        QTest::newRow("4000 units ending in a pair") << QVariant(QString("a").repeated(3998) + pair) << true;
        QTest::newRow("4001 units ending in a pair") << QVariant(QString("a").repeated(3999) + pair) << false;
        // Quote, backslash, tab and a control character below space each need an escape in JSON,
        // so none is carried.
        QTest::newRow("quote") << QVariant("say \"hi\"") << false;
        QTest::newRow("backslash") << QVariant("a\\b") << false;
        QTest::newRow("tab") << QVariant("a\tb") << false;
        QTest::newRow("unit separator") << QVariant(QString("a") + QChar(0x1f)) << false;
        // Space, delete and the line separator need no JSON escape, so they are carried.
        QTest::newRow("space, delete and line separator") << QVariant(QString(" ") + QChar(0x7f) + QChar(0x2028)) << true;
        // Whole numbers are carried, also beyond 32 bits.
        QTest::newRow("int") << QVariant(-7) << true;
        QTest::newRow("long long") << QVariant(9000000000001LL) << true;
        // Floating point numbers, byte arrays and null values are not carried, so they go bound.
        QTest::newRow("floating point") << QVariant(1.5) << false;
        QTest::newRow("bytes") << QVariant(QByteArray("\x01\x02", 2)) << false;
        QTest::newRow("null") << QVariant() << false;
    }

    void jsonCarries()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, carried);
        QCOMPARE(JsonRows::carriesValue(value), carried);
        // For text values the string overload must give the same answer as carriesValue.
        if (value.typeId() == QMetaType::QString)
            QCOMPARE(JsonRows::carries(value.toString()), carried);
    }

    // The flat array a batch's rows travel in, values in row order.
    void jsonRowsText()
    {
        JsonRows json;
        // A new JsonRows gives the empty array.
        QCOMPARE(json.text(), QString("[]"));
        json.clear();
        json.beginRow();
        json.addValue(QVariant(7));
        json.addText(u"o'neil");
        json.addText(u"O'NEIL");
        json.endRow();
        json.beginRow();
        json.addValue(QVariant("k-2"));
        json.addText(u"caf\u00e9");
        json.addText(u"CAF\u00c9");
        json.endRow();
        // rows counts the completed beginRow and endRow pairs, here 2.
        QCOMPARE(json.rows(), 2);
        // Values are flattened in row order with no nesting: the number bare, texts quoted, the
        // apostrophe and accented letters unescaped.
        QCOMPARE(json.text(), QString("[7,\"o'neil\",\"O'NEIL\",\"k-2\",\"caf\u00e9\",\"CAF\u00c9\"]"));
    }

    void dialectFromEngineName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("dialect");
        // The enum is cast to int so QTest can store and compare it as a column.
        QTest::newRow("SQL Server") << "Microsoft SQL Server" << int(SqlDialect::SqlServer);
        QTest::newRow("SQLite") << "SQLite" << int(SqlDialect::Sqlite);
        // An empty engine name falls back to the SQL Server dialect.
        QTest::newRow("unknown engine gets the product's form") << "" << int(SqlDialect::SqlServer);
    }

    void dialectFromEngineName()
    {
        QFETCH(QString, name);
        QFETCH(int, dialect);
        QCOMPARE(int(DialectFromDbmsName(name)), dialect);
    }

    void columnSelect()
    {
        // Without key columns only the field is selected.
        QCOMPARE(ColumnSelect(SqlDialect::SqlServer, "People", "Name"), QString("SELECT [Name] FROM [People]"));
        // Field and key names each have their closing brackets doubled, field first and then keys.
        QCOMPARE(ColumnSelect(SqlDialect::SqlServer, "a]b", "c]d", {"Id", "k]2"}),
                 QString("SELECT [c]]d], [Id], [k]]2] FROM [a]]b]"));
        // SQLite has no escape inside brackets.
        QCOMPARE(ColumnSelect(SqlDialect::Sqlite, "a]b`", "c]d"), QString("SELECT `c]d` FROM `a]b```"));
    }
};

// QTEST_GUILESS_MAIN gives a main that runs this test object without a GUI application.
QTEST_GUILESS_MAIN(TestChangeStatement)
#include "tst_changestatement.moc"
