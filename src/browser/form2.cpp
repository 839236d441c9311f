/*
 * Drives the change window: three report lists for tables, fields and a preview, a mode combo and
 * case options that feed the preview's second column, and buttons whose actions are supplied from
 * outside as callbacks. Clicking a table lists its fields and then previews the first field, and
 * clicking a field refills the preview, each under the input hold and a busy pointer. While a run
 * is active, setRunStop turns the start button into a stop button that alone stays clickable.
 * refreshUndoButton recomputes the undo and save-log buttons whenever the offer, the run state or
 * a list selection changes.
 */
#include "form2.h"

#include "ui_form2.h"

#include "afterchangecolumn.h"
#include "caseoptioncontrols.h"
#include "guardedhandler.h"
#include "programend.h"
#include "schemabrowser.h"
#include "settingsstore.h"
#include "windowhelpers.h"
#include "windowpointer.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTreeWidget>
#include <cmath>

namespace {

const QStringList kModeCaptions = {QStringLiteral("UPPER CASE"), QStringLiteral("lower case"),
                                   QStringLiteral("Proper Case"), QStringLiteral("Sentence case")};

int Pixels(int twips)
{
    // Rounds to the nearest pixel at 15 twips each: 6000 gives 400, 2100 gives 140 and 2550 gives
    // 170.
    return qRound(twips / 15.0);
}

void SetColumn(QTreeWidget* list, const QString& header, int widthTwips)
{
    // Cuts the list back to one column, so a caller that wants more columns must widen it again
    // afterwards, as Form_Load does for the preview.
    list->setColumnCount(1);
    list->setHeaderLabels({header});
    list->setColumnWidth(0, Pixels(widthTwips));
}

// The column beside the preview that shows what each value becomes.
constexpr int kAfterChangeColumn = 1;

}  // namespace

Form2::Form2(DetailsSource details, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::Form2>())
    , m_details(std::move(details))
    , m_tables(nullptr)
    , m_fields(nullptr)
    , m_preview(nullptr)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint);
    // The report lists start with no widget in the initializer and are bound here, once setupUi
    // has created the tree widgets.
    m_tables = ReportList(ui->ListView1);
    m_fields = ReportList(ui->ListView2);
    m_preview = ReportList(ui->ListView3);

    m_pointer = new WindowPointer(this);
    m_pointer->arrowOver({ui->Frame1, ui->ListView1, ui->ListView2, ui->ListView3});
    m_pointer->handOver({ui->PushButton1, ui->PushButton2, ui->PushButton3, ui->PushButton5, ui->PushButton6});

    m_hold = new InputHold(this);
    m_hold->guard({ui->ListView1, ui->ListView2, ui->ListView3, ui->Combo1, ui->Check1, ui->Check2, ui->PushButton6,
                   ui->PushButton1, ui->PushButton2, ui->PushButton3, ui->PushButton5});
    // The after-change column watches the preview list itself, so every preview refill updates it
    // without this window's help.
    m_afterChange = new AfterChangeColumn(ui->ListView3, kAfterChangeColumn, this);
    m_caseOptions = new CaseOptionControls(ui->Check1, ui->Check2, ui->PushButton6, this);
    // Every options change, including the one load emits, hands the full current options to the
    // column, which rebuilds its rule and refills every row.
    connect(m_caseOptions, &CaseOptionControls::changed, this,
            [this] { m_afterChange->setOptions(m_caseOptions->options()); });

    // A failing click is shown with the error report here rather than thrown through the
    // list's event handling; "Next >" calls the actions directly under its own report.
    connect(ui->ListView1, &QTreeWidget::itemClicked, this, [this] {
        GuardedHandler(QStringLiteral("Form2.ListView1_Click"), this).step(100, [this] { ListView1_Click(); });
    });
    connect(ui->ListView2, &QTreeWidget::itemClicked, this, [this] {
        GuardedHandler(QStringLiteral("Form2.ListView2_Click"), this).step(100, [this] { ListView2_Click(); });
    });
    connect(ui->PushButton1, &QPushButton::clicked, this, &Form2::PushButton1_Click);
    connect(ui->PushButton2, &QPushButton::clicked, this, &Form2::PushButton2_Click);
    connect(ui->PushButton3, &QPushButton::clicked, this, &Form2::PushButton3_Click);
    // Selecting another table or field can make the undo target match or stop matching, so the
    // button state is recomputed on each selection change.
    connect(ui->ListView1, &QTreeWidget::itemSelectionChanged, this, &Form2::refreshUndoButton);
    connect(ui->ListView2, &QTreeWidget::itemSelectionChanged, this, &Form2::refreshUndoButton);
    connect(ui->PushButton5, &QPushButton::clicked, this, &Form2::PushButton5_Click);
    connect(ui->Combo1, &QComboBox::currentIndexChanged, this, &Form2::Combo1_Click);
    // Gives both buttons and their tooltips a first state from the offer as constructed.
    refreshUndoButton();
}

Form2::~Form2() = default;

void Form2::setChangeRun(std::function<void()> run)
{
    m_changeRun = std::move(run);
}

void Form2::setUndoRun(std::function<void()> undo)
{
    m_undoRun = std::move(undo);
}

void Form2::setSaveLogRun(std::function<void()> save)
{
    m_saveLog = std::move(save);
}

void Form2::setConnectionWindow(QWidget* window)
{
    m_connectionWindow = window;
}

void Form2::Form_Load()
{
    CenterForm(this);
    CenterWhenFirstShown(this);
    ApplyButtonFaceColors(this);
    setWindowIcon(ApplicationIcon());
    const QString cursorFile = ProgramFile(QStringLiteral("HAND-M.CUR"));
    if (FileExists(cursorFile))
        m_pointer->loadCustomPicture(cursorFile);
    setWindowTitle(QStringLiteral("Velquor"));

    // Filling the list must not count as a choice; reading the stored index does.
    {
        const QSignalBlocker blocker(ui->Combo1);
        ui->Combo1->addItems(kModeCaptions);
        ui->Combo1->setCurrentIndex(-1);
    }
    // The combo was left at -1, so any stored index from 0 up is a change and fires Combo1_Click,
    // which writes the setting back and gives the column its mode.
    ui->Combo1->setCurrentIndex(SettingAsIndex(ReadSetting(QStringLiteral("Combo1"), QStringLiteral("0")),
                                               int(kModeCaptions.size())));
    // Loaded after the mode is set, so the column's rule is built once more with the stored
    // options in place of the defaults.
    m_caseOptions->load();

    SetColumn(ui->ListView1, QStringLiteral("Table(s)"), 6000);
    SetColumn(ui->ListView2, QStringLiteral("Field(s)"), 2100);
    SetColumn(ui->ListView3, QStringLiteral("First 100 Entries (Preview)"), 2550);
    // SetColumn left the preview with one column, and the second column holds what each value
    // becomes.
    ui->ListView3->setColumnCount(2);
    ui->ListView3->headerItem()->setText(kAfterChangeColumn, QStringLiteral("After change"));
    ui->ListView3->setColumnWidth(kAfterChangeColumn, Pixels(2100));
}

void Form2::ListView1_Click()
{
    const InputHold::Scope hold(*m_hold);
    {
        const BusyPointer busy(m_pointer);
        // The busy pointer ends with this inner block, before the field preview below takes its
        // own.
        ListFields(m_fields, m_preview, details(), SelectedTable(m_tables));
    }
    // ReportList selects the first field when it is appended to the empty list, so the preview
    // below shows that field. The preview is skipped when the program is ending or the table has
    // no fields.
    if (!ProgramEnding() && m_fields.count() > 0)
        ListView2_Click();
}

void Form2::ListView2_Click()
{
    if (m_fields.count() == 0)
        return;
    const InputHold::Scope hold(*m_hold);
    const BusyPointer busy(m_pointer);
    // Throws a Failure when no field is selected, which leaves the preview as it was.
    const QString field = m_fields.selectedText();
    ListPreview(m_preview, details(), SelectedTable(m_tables), field);
}

void Form2::PushButton1_Click()
{
    if (m_runStop)
        m_runStop();
    else if (m_changeRun)
        m_changeRun();
}

void Form2::PushButton2_Click()
{
    // The enabled check also keeps a direct call from doing what the disabled button would not,
    // such as an undo while another table is shown.
    if (!m_runStop && m_undoRun && ui->PushButton2->isEnabled())
        m_undoRun();
}

void Form2::PushButton3_Click()
{
    if (!m_runStop && m_saveLog && ui->PushButton3->isEnabled())
        m_saveLog();
}

void Form2::setRunStop(std::function<void()> stop)
{
    m_runStop = std::move(stop);
    // Any non-empty function counts as a run in progress.
    const bool working = bool(m_runStop);
    ui->PushButton1->setText(working ? QStringLiteral("Stop") : QStringLiteral("Start Changing"));
    // During a run only the stop button passes the hold, and nullptr holds it back again like the
    // rest.
    m_hold->letThrough(working ? ui->PushButton1 : nullptr);
    refreshUndoButton();
}

void Form2::setUndoOffer(UndoOffer offer)
{
    m_undoOffer = std::move(offer);
    refreshUndoButton();
}

bool Form2::showsUndoTarget() const
{
    // Empty lists or a different database answer false before any selection is read.
    if (m_tables.count() == 0 || m_fields.count() == 0 || !m_undoOffer.sameDatabase(details()))
        return false;
    try {
        return SelectedTable(m_tables) == m_undoOffer.table && m_fields.selectedText() == m_undoOffer.field;
    } catch (const Failure&) {
        return false;  // no entry selected
    }
}

QString Form2::tableText(const TableName& table) const
{
    for (qsizetype i = 0; i < m_tables.count(); ++i) {
        // Matches on the hidden schema and name that each table entry carries, so the text
        // returned is the same as in the table list.
        const QStringList parts = m_tables.widget()->topLevelItem(int(i))->data(0, Qt::UserRole).toStringList();
        if (parts == QStringList{table.schema, table.name})
            return m_tables.text(i);
    }
    // A table not in the list falls back to schema.name, or to the bare name when there is no
    // schema: schema dbo and name Orders give dbo.Orders.
    return table.schema.isEmpty() ? table.name : table.schema + QLatin1Char('.') + table.name;
}

void Form2::refreshUndoButton()
{
    QString tip;
    bool ready = false;
    switch (m_undoOffer.kind) {
    case UndoOffer::Kind::Nothing:
        tip = QStringLiteral("Nothing to undo: the last change run\n"
                             "changed no rows that are still to be put back.");
        break;
    case UndoOffer::Kind::Keyless:
        tip = QStringLiteral("The last run cannot be undone: %1 has no key,\n"
                             "so the run found its rows by their values,\n"
                             "and rows found by value cannot be told apart.")
                  .arg(tableText(m_undoOffer.table));
        break;
    case UndoOffer::Kind::Ready:
        // Even a ready offer enables undo only while its table and field are the ones selected;
        // otherwise the tooltip names what to select.
        ready = showsUndoTarget();
        tip = ready ? QStringLiteral("Puts back the old text of the rows that the last run changed,\n"
                                     "wherever a row still holds the text that run gave it.")
                    : QStringLiteral("The last run changed the field %1 of %2\n"
                                     "in the database %3: select them to undo it.")
                          .arg(m_undoOffer.field, tableText(m_undoOffer.table), m_undoOffer.details.database);
        break;
    }
    // Both buttons stay disabled during a run, whatever the offer says.
    ui->PushButton2->setEnabled(ready && !m_runStop);
    ui->PushButton2->setToolTip(tip);
    ui->PushButton3->setEnabled(m_undoOffer.hasLog && !m_runStop);
    ui->PushButton3->setToolTip(m_undoOffer.hasLog
                                    ? QStringLiteral("Writes the rows the last run changed in the field %1 of %2,\n"
                                                     "with their old and new text, to a CSV file.")
                                          .arg(m_undoOffer.field, tableText(m_undoOffer.table))
                                    : QStringLiteral("Nothing to save: the last change run left no change log,\n"
                                                     "or its undo is complete."));
}

void Form2::PushButton5_Click()
{
    GuardedHandler handler(QStringLiteral("Form2.PushButton5_Click"), this);
    handler.step(100, [&] {
        if (!m_connectionWindow)
            throw Failure(QStringLiteral("The connection window is not available."));
        m_connectionWindow->show();
    });
    // Hiding this window is its own step, taken after the connection window is shown.
    handler.step(102, [&] { hide(); });
}

void Form2::Combo1_Click(int index)
{
    // An index of -1, as when the combo is empty, is never stored.
    if (index >= 0)
        WriteSetting(QStringLiteral("Combo1"), QString::number(index));
    m_afterChange->setMode(ModeFromCaption(ui->Combo1->itemText(index)));
}

void Form2::PushButton6_Click()
{
    m_caseOptions->editKeepAsWritten();
}

const CaseOptions& Form2::caseOptions() const
{
    return m_caseOptions->options();
}

void Form2::setKeepAsWrittenEditor(KeepAsWrittenEditor editor)
{
    m_caseOptions->setEditor(std::move(editor));
}

QString Form2::modeCaption() const
{
    return ui->Combo1->currentText();
}

void Form2::setProgressText(const QString& text)
{
    ui->Label1->setText(text);
}

QString Form2::progressText() const
{
    return ui->Label1->text();
}

void Form2::setProgress(double percent)
{
    emit progressSet(percent);
    // The signal carries the raw value, and the bar gets it clamped to 0–100 and rounded, so 99.6
    // shows 100 and -3 shows 0.
    const int shown = int(std::lround(std::clamp(percent, 0.0, 100.0)));
    // Many fine-grained updates round to the same whole percent, and those leave the bar
    // untouched.
    if (ui->ProgressBar1->value() != shown)
        ui->ProgressBar1->setValue(shown);
}

void Form2::closeEvent(QCloseEvent* event)
{
    // Closing this window ends the whole program instead of only hiding it.
    event->accept();
    EndProgram();
}
