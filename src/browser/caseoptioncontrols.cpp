/*
 * Holds the three case options in memory, mirrors the two flags in check boxes and the word list
 * behind a button, and stores each one through the settings store. load reads the stored values
 * and shows them. After that, each toggle or accepted edit updates the options, writes that one
 * setting and emits changed, and listeners then reread options().
 */
#include "caseoptioncontrols.h"

#include "settingsstore.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

const QString kSmartCaseKey = QStringLiteral("SmartCase");
const QString kOnlyUniformCaseKey = QStringLiteral("OnlyUniformCase");
const QString kKeepAsWrittenKey = QStringLiteral("KeepAsWritten");

// A stored flag is on only when it reads 1; anything else, unreadable included, is the default.
bool StoredFlag(const QString& key)
{
    // Example: a stored " 1 " trims to "1" and reads as on, while "true" or "2" reads as off.
    return ReadSetting(key, QStringLiteral("0")).trimmed() == QStringLiteral("1");
}

QString FlagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

CaseOptionControls::CaseOptionControls(QCheckBox* smartCapitals, QCheckBox* onlyUniformCase,
                                       QPushButton* keepAsWritten, QObject* parent)
    : QObject(parent)
    , m_smartCapitals(smartCapitals)
    , m_onlyUniformCase(onlyUniformCase)
    , m_keepAsWritten(keepAsWritten)
{
    connect(m_smartCapitals, &QCheckBox::toggled, this, &CaseOptionControls::setSmartCapitals);
    connect(m_onlyUniformCase, &QCheckBox::toggled, this, &CaseOptionControls::setOnlyUniformCase);
    connect(m_keepAsWritten, &QPushButton::clicked, this, &CaseOptionControls::editKeepAsWritten);
}

void CaseOptionControls::load()
{
    m_options.smartCapitals = StoredFlag(kSmartCaseKey);
    m_options.onlyUniformCase = StoredFlag(kOnlyUniformCaseKey);
    // The stored list is tidied again on reading, so blank lines and repeats that differ only in
    // letter case never reach the options.
    m_options.keepAsWritten = TidyWords(ReadSetting(kKeepAsWrittenKey).split(u'\n'));
    {
        // Showing the stored choice is not a new choice: nothing is written back.
        const QSignalBlocker smartBlocker(m_smartCapitals);
        const QSignalBlocker uniformBlocker(m_onlyUniformCase);
        m_smartCapitals->setChecked(m_options.smartCapitals);
        m_onlyUniformCase->setChecked(m_options.onlyUniformCase);
    }
    // One changed signal is sent after all three options are set, so listeners rebuild once from a
    // complete set.
    emit changed();
}

void CaseOptionControls::editKeepAsWritten()
{
    const std::optional<QStringList> words = m_editor(m_keepAsWritten->window(), m_options.keepAsWritten);
    // A cancelled edit, or a list identical in order and letter case, neither writes the setting
    // nor signals.
    if (!words || *words == m_options.keepAsWritten)
        return;
    m_options.keepAsWritten = *words;
    WriteSetting(kKeepAsWrittenKey, words->join(u'\n'));
    emit changed();
}

void CaseOptionControls::setSmartCapitals(bool on)
{
    m_options.smartCapitals = on;
    WriteSetting(kSmartCaseKey, FlagText(on));
    emit changed();
}

void CaseOptionControls::setOnlyUniformCase(bool on)
{
    m_options.onlyUniformCase = on;
    WriteSetting(kOnlyUniformCaseKey, FlagText(on));
    emit changed();
}
