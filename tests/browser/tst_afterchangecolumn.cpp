#include "afterchangecolumn.h"
#include "form2.h"
#include "programend.h"
#include "settingsstore.h"
#include "reportlist.h"
#include "schemabrowser.h"
#include "sqlitefixture.h"
#include "testenvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// The texts of one column of a list, in list order.
QStringList ColumnTexts(const QTreeWidget& list, int column)
{
    QStringList texts;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        texts << list.topLevelItem(row)->text(column);
    return texts;
}

}  // namespace

// The preview's "After change" column: what the database will hold in the chosen mode, beside
// each value, recomputed from the entries alone.
class TestAfterChangeColumn : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SqliteFixture> m_db;
    QString m_path;

    // A loaded change window previewing People.Name.
    std::unique_ptr<Form2> previewingWindow(const QStringList& names)
    {
        SqliteFixture::exec(m_path, {"CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT)"});
        QList<QVariantList> rows;
        for (const QString& name : names)
            rows << QVariantList{name.isNull() ? QVariant() : QVariant(name)};
        SqliteFixture::execBound(m_path, "INSERT INTO People (Name) VALUES (?)", rows);
        auto form = std::make_unique<Form2>([path = m_path] { return SqliteFixture::detailsFor(path); });
        form->Form_Load();
        ListUserTables(form->tableList(), form->details());
        form->ListView1_Click();
        const auto items = form->fieldList().widget()->findItems("Name", Qt::MatchExactly);
        if (items.isEmpty())
            return nullptr;
        form->fieldList().widget()->setCurrentItem(items.first());
        form->ListView2_Click();
        return form;
    }

    static QTreeWidget* preview(Form2& form) { return form.findChild<QTreeWidget*>("ListView3"); }
    static QComboBox* modes(Form2& form) { return form.findChild<QComboBox*>("Combo1"); }

private slots:
    void initTestCase()
    {
        SqliteFixture::InstallDriverList();
        UsePrivateSettingsFolder();
        SetProgramEndAction([] {});
    }

    void init()
    {
        ClearSettings();
        m_db = std::make_unique<SqliteFixture>();
        m_path = m_db->databasePath();
    }

    void cleanup()
    {
        ResetProgramEnding();
        m_db.reset();
    }

    // The stored rule, not the preview's: in proper mode the word after a line break gets its
    // capital, as the database will hold it.
    void followsTheMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("upper") << "UPPER CASE"
                               << QStringList{"LINE ONE\r\nLINE TWO", "MCDONALD'S", "", "", QString::fromUtf8("STRAßE É")};
        QTest::newRow("lower") << "lower case"
                               << QStringList{"line one\r\nline two", "mcdonald's", "", "", QString::fromUtf8("straße é")};
        QTest::newRow("proper") << "Proper Case"
                                << QStringList{"Line One\r\nLine Two", "Mcdonald's", "", "", QString::fromUtf8("Straße É")};
        QTest::newRow("sentence") << "Sentence case"
                                  << QStringList{"Line one\r\nline two", "Mcdonald's", "", "", QString::fromUtf8("Straße é")};
    }

    void followsTheMode()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, after);
        const QStringList before{"line one\r\nLINE two", "mcDONALD's", "", QString(), QString::fromUtf8("sTRAßE é")};
        std::unique_ptr<Form2> form = previewingWindow(before);
        QVERIFY(form);
        // From another mode to this one: the column follows each choice.
        modes(*form)->setCurrentText(mode == "lower case" ? "UPPER CASE" : "lower case");
        modes(*form)->setCurrentText(mode);
        QCOMPARE(ColumnTexts(*preview(*form), 1), after);
        QCOMPARE(ColumnTexts(*preview(*form), 0), (QStringList{before[0], before[1], "", "", before[4]}));
    }

    // Choosing a mode reads nothing: with the database file gone, the column still follows, and
    // no connection brings the file back (as opening one does).
    void modeChangeReadsNoDatabase()
    {
        std::unique_ptr<Form2> form = previewingWindow({"anna", "BERT"});
        QVERIFY(form);
        QVERIFY(QFile::remove(m_path));
        for (const QString& mode : {"lower case", "Proper Case", "UPPER CASE"})
            modes(*form)->setCurrentText(mode);
        QCOMPARE(ColumnTexts(*preview(*form), 1), (QStringList{"ANNA", "BERT"}));
        QVERIFY(!QFile::exists(m_path));

        // What a read would have left behind.
        try {
            form->ListView2_Click();
        } catch (const DbError&) {
        }
        QVERIFY(QFile::exists(m_path));
    }

    // Each option, alone and together, changes the column at once; the stored flags follow the
    // boxes and come back when a new window loads.
    void followsTheOptions_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("smart");
        QTest::addColumn<bool>("uniformOnly");
        QTest::addColumn<QStringList>("keep");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("proper, no option") << "Proper Case" << false << false << QStringList{}
            << QStringList{"Mary-kate O'brien", "Hsbc Holdings Plc", "Ipad Case", "Nasa Report"};
        // "iPad case" holds capitals and small letters: the word with a capital inside stays.
        QTest::newRow("proper, smart") << "Proper Case" << true << false << QStringList{}
            << QStringList{"Mary-Kate O'Brien", "HSBC Holdings PLC", "iPad Case", "NASA Report"};
        QTest::newRow("proper, smart, uniform only") << "Proper Case" << true << true << QStringList{}
            << QStringList{"Mary-Kate O'Brien", "HSBC Holdings PLC", "iPad case", "NASA Report"};
        QTest::newRow("proper, kept words") << "Proper Case" << false << false << QStringList{"iPad", "NASA"}
            << QStringList{"Mary-kate O'brien", "Hsbc Holdings Plc", "iPad Case", "NASA Report"};
        // A name ending in a legal form is a company's: its words keep their capitals.
        QTest::newRow("sentence, smart") << "Sentence case" << true << false << QStringList{}
            << QStringList{"Mary-kate O'Brien", "HSBC Holdings PLC", "iPad case", "NASA report"};
        QTest::newRow("upper, uniform only") << "UPPER CASE" << false << true << QStringList{}
            << QStringList{"MARY-KATE O'BRIEN", "HSBC HOLDINGS PLC", "iPad case", "NASA REPORT"};
    }

    void followsTheOptions()
    {
        QFETCH(QString, mode);
        QFETCH(bool, smart);
        QFETCH(bool, uniformOnly);
        QFETCH(QStringList, keep);
        QFETCH(QStringList, after);
        std::unique_ptr<Form2> form = previewingWindow({"mary-kate o'brien", "HSBC HOLDINGS PLC", "iPad case", "nasa report"});
        QVERIFY(form);
        modes(*form)->setCurrentText(mode);
        form->findChild<QCheckBox*>("Check1")->setChecked(smart);
        form->findChild<QCheckBox*>("Check2")->setChecked(uniformOnly);
        form->setKeepAsWrittenEditor([&](QWidget*, const QStringList&) { return std::optional<QStringList>(keep); });
        form->PushButton6_Click();
        QCOMPARE(ColumnTexts(*preview(*form), 1), after);

        QCOMPARE(ReadSetting("SmartCase", "0"), QString(smart ? "1" : "0"));
        QCOMPARE(ReadSetting("OnlyUniformCase", "0"), QString(uniformOnly ? "1" : "0"));
        Form2 reloaded([path = m_path] { return SqliteFixture::detailsFor(path); });
        reloaded.Form_Load();
        QCOMPARE(reloaded.caseOptions().smartCapitals, smart);
        QCOMPARE(reloaded.caseOptions().onlyUniformCase, uniformOnly);
        QCOMPARE(reloaded.caseOptions().keepAsWritten, keep);
        QCOMPARE(reloaded.findChild<QCheckBox*>("Check1")->isChecked(), smart);
    }

    // Stored flags an older or hand-edited file may hold: only "1" switches an option on, and
    // the word list is tidied (blank lines and repeats dropped); a cancelled edit keeps it.
    void storedOptionsAreReadSafely()
    {
        WriteSetting("SmartCase", "yes");
        WriteSetting("OnlyUniformCase", " 1 ");
        WriteSetting("KeepAsWritten", "NASA\n\n nasa \niPad\n");
        Form2 form([path = m_path] { return SqliteFixture::detailsFor(path); });
        form.Form_Load();
        QVERIFY(!form.caseOptions().smartCapitals);
        QVERIFY(form.caseOptions().onlyUniformCase);
        QCOMPARE(form.caseOptions().keepAsWritten, (QStringList{"NASA", "iPad"}));
        QCOMPARE(ReadSetting("SmartCase"), QString("yes"));  // loading writes nothing back

        bool asked = false;
        form.setKeepAsWrittenEditor([&](QWidget*, const QStringList& words) {
            asked = words == QStringList{"NASA", "iPad"};
            return std::optional<QStringList>();
        });
        form.PushButton6_Click();
        QVERIFY(asked);
        QCOMPARE(form.caseOptions().keepAsWritten, (QStringList{"NASA", "iPad"}));
    }

    // Entries added, rewritten in place or cleared keep the column in step, whoever writes them.
    void followsTheEntries()
    {
        QTreeWidget list;
        list.setColumnCount(2);
        ReportList entries(&list);
        AfterChangeColumn column(&list, 1);
        entries.append("abc");
        QCOMPARE(ColumnTexts(list, 1), QStringList{""});
        column.setMode(CaseMode::Sentence);
        entries.append("dEF gH");
        QCOMPARE(ColumnTexts(list, 1), (QStringList{"Abc", "Def gh"}));
        entries.setText(0, "xYZ");
        QCOMPARE(ColumnTexts(list, 1), (QStringList{"Xyz", "Def gh"}));
        column.setMode(std::nullopt);
        QCOMPARE(ColumnTexts(list, 1), (QStringList{"", ""}));
        entries.clear();
        column.setMode(CaseMode::Upper);
        entries.append("q");
        QCOMPARE(ColumnTexts(list, 1), QStringList{"Q"});
        QCOMPARE(ColumnTexts(list, 0), QStringList{"q"});
    }
};

QTEST_MAIN(TestAfterChangeColumn)
#include "tst_afterchangecolumn.moc"
