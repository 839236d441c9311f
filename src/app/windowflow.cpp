/*
 * Owns both windows and the last change's undo record: the connection window and an empty record
 * are made at once, the change window only when first needed, with run, undo and save-log actions
 * that all share that one record; each gateway method that needs the change window creates it
 * through ensureChangeWindow first.
 */
#include "windowflow.h"

#include "changerun.h"
#include "form1.h"
#include "form2.h"
#include "savechangelog.h"
#include "schemabrowser.h"
#include "startup.h"
#include "undolastchange.h"
#include "undorecord.h"
#include "windowrun.h"

WindowFlow::WindowFlow(Keyring* keyring)
    : m_form1(std::make_unique<Form1>(keyring))
    , m_lastChange(std::make_unique<UndoRecord>())
{
    // Lets the connection window reach the change window only through this gateway.
    m_form1->setChangeWindow(this);
}

WindowFlow::~WindowFlow() = default;

void WindowFlow::start(SkinEngine& skin)
{
    RunStartup(*m_form1, skin);
    // The connection window is left hidden when start-up has already shown the change window.
    if (!m_form2 || !m_form2->isVisible())
        m_form1->show();
}

Form2& WindowFlow::ensureChangeWindow()
{
    if (!m_form2) {
        // The change window asks the connection window for its details each time it needs them.
        auto form2 = std::make_unique<Form2>([form1 = m_form1.get()] { return form1->details(); });
        form2->setConnectionWindow(m_form1.get());
        form2->setChangeRun([this, window = form2.get()] { ChangeRun(*window, *m_lastChange); });
        form2->setUndoRun([this, window = form2.get()] { UndoLastChange(*window, *m_lastChange); });
        form2->setSaveLogRun([this, window = form2.get()] { SaveChangeLog(*window, *m_lastChange); });
        m_form2 = std::move(form2);
        // Loaded only once it is stored in m_form2, and then offered the last change's undo.
        m_form2->Form_Load();
        OfferLastChange(*m_form2, *m_lastChange);
    }
    return *m_form2;
}

void WindowFlow::fillTableList()
{
    Form2& window = ensureChangeWindow();
    const InputHold::Scope hold(window.inputHold());
    ListUserTables(window.tableList(), m_form1->details());
}

int WindowFlow::tableCount() const
{
    // Gives 0 before the change window exists, without creating it.
    return m_form2 ? int(m_form2->tableList().count()) : 0;
}

void WindowFlow::tableListClick()
{
    ensureChangeWindow().ListView1_Click();
}

void WindowFlow::showWindow()
{
    ensureChangeWindow().show();
}
