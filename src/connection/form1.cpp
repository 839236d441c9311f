#include "form1.h"

#include "ui_form1.h"

#include "changewindowgateway.h"
#include "connectioncheck.h"
#include "connectionhelp.h"
#include "connectionrefusal.h"
#include "database.h"
#include "guardedhandler.h"
#include "passwordstore.h"
#include "programend.h"
#include "prompts.h"
#include "settingsstore.h"
#include "windowhelpers.h"
#include "windowpointer.h"

#include <QCloseEvent>
#include <QTimer>

namespace {

const QString kNextHandler = QStringLiteral("Form1.PushButton3_Click");
const QString kTestHandler = QStringLiteral("Form1.PushButton5_Click");

const QString kEncryptKey = QStringLiteral("Encrypt");
const QString kTrustKey = QStringLiteral("TrustServerCertificate");
const QString kMandatory = QStringLiteral("Mandatory");
const QString kOptional = QStringLiteral("Optional");

// How long start-up and the end wait on the keyring before the settings file serves instead:
// long enough for a keyring that is started on demand, short enough that a locked one, waiting
// on its prompt, holds nothing up for long.
constexpr std::chrono::milliseconds kKeyringWait{5000};

void PaintWhite(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    // A check box fills with the button colour unless told otherwise.
    widget->setBackgroundRole(QPalette::Window);
}

}  // namespace

Form1::Form1(Keyring* keyring, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::Form1>())
    , m_passwords(new PasswordStore(keyring, kKeyringWait, this))
    , m_endWatch(std::make_unique<ProgramEndWatch>([this] { m_passwords->finish(); }))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint);
    for (QWidget* widget : std::initializer_list<QWidget*>{this, ui->Frame1, ui->Label1, ui->Label2, ui->Label3,
                                                           ui->Label4, ui->Label5, ui->Label6, ui->Label9,
                                                           ui->Check6, ui->Check7})
        PaintWhite(widget);

    m_pointer = new WindowPointer(this);
    m_pointer->arrowOver({ui->Frame1, ui->Text1, ui->Text2, ui->Text3, ui->Text4, ui->Text9, ui->Combo1});
    m_pointer->handOver({ui->PushButton3, ui->PushButton4, ui->PushButton5});

    saveFieldOnChange(ui->Text1, QStringLiteral("MSServer"));
    saveFieldOnChange(ui->Text2, QStringLiteral("MSUser"));
    connect(ui->Text3, &QLineEdit::textChanged, m_passwords, &PasswordStore::save);
    ui->Text3->installEventFilter(this);
    saveFieldOnChange(ui->Text4, QStringLiteral("MSDatabase"));
    saveFieldOnChange(ui->Text9, QStringLiteral("MSPort"));
    connect(ui->Check6, &QCheckBox::toggled, this, [](bool ticked) {
        WriteSetting(QStringLiteral("Local Connection"), ticked ? QStringLiteral("1") : QStringLiteral("0"));
    });
    connect(ui->Combo1, &QComboBox::currentIndexChanged, this,
            [this] { WriteSetting(kEncryptKey, ui->Combo1->currentText()); });
    connect(ui->Check7, &QCheckBox::toggled, this,
            [](bool ticked) { WriteSetting(kTrustKey, ticked ? QStringLiteral("1") : QStringLiteral("0")); });
    connect(m_passwords, &PasswordStore::placeChanged, this, &Form1::showPasswordPlace);
    showPasswordPlace();

    connect(ui->PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(ui->PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(ui->PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
}

Form1::~Form1() = default;

void Form1::setChangeWindow(ChangeWindowGateway* gateway)
{
    m_changeWindow = gateway;
}

void Form1::saveFieldOnChange(QLineEdit* field, const QString& key)
{
    connect(field, &QLineEdit::textChanged, this, [key](const QString& text) { WriteSetting(key, text); });
    field->installEventFilter(this);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Deferred, so that a mouse click that gave the focus does not clear the selection again.
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, field, &QLineEdit::selectAll);
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::Form_Load()
{
    LoadHandPointer();
    FillFieldsFromStore();
    ConnectAutomatically();
}

void Form1::LoadHandPointer()
{
    const QString cursorFile = ProgramFile(QStringLiteral("HAND-M.CUR"));
    if (FileExists(cursorFile))
        m_pointer->loadCustomPicture(cursorFile);
}

void Form1::FillFieldsFromStore()
{
    ui->Text1->setText(ReadSetting(QStringLiteral("MSServer")));
    ui->Text2->setText(ReadSetting(QStringLiteral("MSUser")));
    ui->Text3->setText(m_passwords->load());
    ui->Text4->setText(ReadSetting(QStringLiteral("MSDatabase")));
    ui->Text9->setText(ReadSetting(QStringLiteral("MSPort"), QStringLiteral("1433")));
    ui->Check6->setChecked(ReadSetting(QStringLiteral("Local Connection"), QStringLiteral("0")) != QLatin1String("0"));
    FillEncryptionFromStore();
}

void Form1::FillEncryptionFromStore()
{
    QString encrypt = ReadSetting(kEncryptKey);
    if (!HasSetting(kEncryptKey)) {
        // Details stored by an earlier version connect as they always did; new ones encrypt.
        encrypt = ReadSetting(QStringLiteral("MSServer")).isEmpty() ? kMandatory : kOptional;
    }
    ui->Combo1->setCurrentIndex(encrypt.compare(kOptional, Qt::CaseInsensitive) == 0 ? 1 : 0);
    // Saved even when the list did not change, or details stored later would read as old ones.
    if (ReadSetting(kEncryptKey) != ui->Combo1->currentText())
        WriteSetting(kEncryptKey, ui->Combo1->currentText());
    // Only the program's own "1" gives up the check.
    ui->Check7->setChecked(ReadSetting(kTrustKey, QStringLiteral("0")) == QLatin1String("1"));
}

void Form1::showPasswordPlace()
{
    ui->Label6->setText(m_passwords->place() == PasswordStore::Place::Keyring
                            ? QStringLiteral("Password kept in the desktop's keyring")
                            : QStringLiteral("Password kept in the settings file"));
}

void Form1::ConnectAutomatically()
{
    const ConnectionDetails current = details();
    if (current.server.isEmpty() || current.userName.isEmpty() || current.password.isEmpty()
        || current.database.isEmpty())
        return;
    // A failed check at start-up is silent; a data-access layer that cannot even be created
    // leaves the user at this window too, instead of ending the program.
    bool connects = false;
    try {
        connects = CanConnect(current);
    } catch (const Failure&) {
        connects = false;
    }
    if (connects)
        PushButton3_Click();
}

ConnectionDetails Form1::details() const
{
    ConnectionDetails current;
    current.server = ui->Text1->text();
    current.port = ui->Text9->text();
    current.database = ui->Text4->text();
    current.userName = ui->Text2->text();
    current.password = ui->Text3->text();
    current.localConnection = ui->Check6->isChecked();
    current.encryption = ui->Combo1->currentIndex() == 1 ? Encryption::Optional : Encryption::Mandatory;
    current.trustServerCertificate = ui->Check7->isChecked();
    return current;
}

void Form1::PushButton3_Click()
{
    GuardedHandler handler(kNextHandler, this);
    if (!handler.test(100, [&] { return !ui->Text1->text().isEmpty(); }))
        return;
    // Details the driver would read otherwise than typed are never sent; the user is told why.
    if (const QString unsendable = UnsendableDetail(details()); !unsendable.isEmpty()) {
        AppPrompts().information(this, unsendable);
        return;
    }
    if (!handler.test(102, [&] { return CanConnect(details()); }))
        return;
    handler.step(104, [&] { changeWindow().fillTableList(); });
    if (handler.test(106, [&] { return changeWindow().tableCount() > 0; }))
        handler.step(106, [&] { changeWindow().tableListClick(); });
    if (ProgramEnding())
        return;
    handler.step(108, [&] { changeWindow().showWindow(); });
    handler.step(110, [&] { hide(); });
}

ChangeWindowGateway& Form1::changeWindow() const
{
    if (!m_changeWindow)
        throw Failure(QStringLiteral("The change window is not available."));
    return *m_changeWindow;
}

void Form1::PushButton4_Click()
{
    ShowConnectionHelp(this);
}

void Form1::PushButton5_Click()
{
    GuardedHandler handler(kTestHandler, this);
    std::unique_ptr<DbConnection> connection;
    handler.step(100, [&] { connection = std::make_unique<DbConnection>(); });
    try {
        m_pointer->set(PointerKind::Busy);
        if (!connection)
            throw Failure(QStringLiteral("The data-access layer could not be created."));
        if (const QString unsendable = UnsendableDetail(details()); !unsendable.isEmpty()) {
            AppPrompts().information(this, unsendable);
            m_pointer->set(PointerKind::Default);
            return;
        }
        connection->setConnectionTimeout(kConnectionCheckTimeoutSeconds);
        connection->open(details());
        AppPrompts().information(this, QStringLiteral("Connection successful."));
        m_pointer->set(PointerKind::Default);
    } catch (const Failure& failure) {
        // The driver's reason goes into the box's details, so a wrong password can be told
        // from an unreachable server; a refused certificate or missing encryption is named.
        const ConnectionRefusal refusal = ExplainRefusal(details(), failure.description());
        AppPrompts().information(this, refusal.text, refusal.detail);
        m_pointer->set(PointerKind::Default);
    }
}

void Form1::closeEvent(QCloseEvent* event)
{
    event->accept();
    EndProgram();
}
