#include "form2.h"

#include "ui_form2.h"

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

void SetColumn(QTreeWidget* list, const QString& header, int widthTwips)
{
    list->setColumnCount(1);
    list->setHeaderLabels({header});
    list->setColumnWidth(0, qRound(widthTwips / 15.0));
}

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
    m_tables = ReportList(ui->ListView1);
    m_fields = ReportList(ui->ListView2);
    m_preview = ReportList(ui->ListView3);

    m_pointer = new WindowPointer(this);
    m_pointer->arrowOver({ui->Frame1, ui->ListView1, ui->ListView2, ui->ListView3});
    m_pointer->handOver({ui->PushButton1, ui->PushButton5});

    m_hold = new InputHold(this);
    m_hold->guard({ui->ListView1, ui->ListView2, ui->ListView3, ui->Combo1, ui->PushButton1, ui->PushButton5});

    // A failing click is shown with the error report here rather than thrown through the
    // list's event handling; "Next >" calls the actions directly under its own report.
    connect(ui->ListView1, &QTreeWidget::itemClicked, this, [this] {
        GuardedHandler(QStringLiteral("Form2.ListView1_Click"), this).step(100, [this] { ListView1_Click(); });
    });
    connect(ui->ListView2, &QTreeWidget::itemClicked, this, [this] {
        GuardedHandler(QStringLiteral("Form2.ListView2_Click"), this).step(100, [this] { ListView2_Click(); });
    });
    connect(ui->PushButton1, &QPushButton::clicked, this, &Form2::PushButton1_Click);
    connect(ui->PushButton5, &QPushButton::clicked, this, &Form2::PushButton5_Click);
    connect(ui->Combo1, &QComboBox::currentIndexChanged, this, &Form2::Combo1_Click);
}

Form2::~Form2() = default;

void Form2::setChangeRun(std::function<void()> run)
{
    m_changeRun = std::move(run);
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
    ui->Combo1->setCurrentIndex(SettingAsIndex(ReadSetting(QStringLiteral("Combo1"), QStringLiteral("0")),
                                               int(kModeCaptions.size())));

    SetColumn(ui->ListView1, QStringLiteral("Table(s)"), 6000);
    SetColumn(ui->ListView2, QStringLiteral("Field(s)"), 3000);
    SetColumn(ui->ListView3, QStringLiteral("First 100 Entries (Preview)"), 3000);
}

void Form2::ListView1_Click()
{
    const InputHold::Scope hold(*m_hold);
    {
        const BusyPointer busy(m_pointer);
        ListFields(m_fields, m_preview, details(), SelectedTable(m_tables));
    }
    if (!ProgramEnding() && m_fields.count() > 0)
        ListView2_Click();
}

void Form2::ListView2_Click()
{
    if (m_fields.count() == 0)
        return;
    const InputHold::Scope hold(*m_hold);
    const BusyPointer busy(m_pointer);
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

void Form2::setRunStop(std::function<void()> stop)
{
    m_runStop = std::move(stop);
    const bool working = bool(m_runStop);
    ui->PushButton1->setText(working ? QStringLiteral("Stop") : QStringLiteral("Start Changing"));
    m_hold->letThrough(working ? ui->PushButton1 : nullptr);
}

void Form2::PushButton5_Click()
{
    GuardedHandler handler(QStringLiteral("Form2.PushButton5_Click"), this);
    handler.step(100, [&] {
        if (!m_connectionWindow)
            throw Failure(QStringLiteral("The connection window is not available."));
        m_connectionWindow->show();
    });
    handler.step(102, [&] { hide(); });
}

void Form2::Combo1_Click(int index)
{
    if (index >= 0)
        WriteSetting(QStringLiteral("Combo1"), QString::number(index));
}

QString Form2::modeCaption() const
{
    return ui->Combo1->currentText();
}

void Form2::setProgress(double percent)
{
    emit progressSet(percent);
    const int shown = int(std::lround(std::clamp(percent, 0.0, 100.0)));
    if (ui->ProgressBar1->value() != shown)
        ui->ProgressBar1->setValue(shown);
}

void Form2::closeEvent(QCloseEvent* event)
{
    event->accept();
    EndProgram();
}
