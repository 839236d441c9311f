/*
 * Runs a handler's numbered steps and turns anything a step throws into an error-report box, so
 * the handler goes on with its next step. Each report, whether from a caught exception or from a
 * direct report call, adds to the failure count. The box text joins the description, the handler's
 * location and the step number.
 */
#include "guardedhandler.h"

#include "buildconfig.h"
#include "failure.h"

#include <exception>

QString ErrorReportText(const QString& description, const QString& location, int line)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line)
        + QStringLiteral("\r\r") + QStringLiteral("Please email screenshot of this message to ")
        + QString::fromUtf8(kSupportEmail);
}

QString HandlerLocation(const QString& handler)
{
    return QStringLiteral("in Corvelle11/7/2013.") + handler + QLatin1Char(' ');
}

GuardedHandler::GuardedHandler(const QString& handler, QWidget* parent, Prompts& prompts)
    : m_location(HandlerLocation(handler)), m_parent(parent), m_prompts(prompts)
{
}

bool GuardedHandler::step(int line, const std::function<void()>& action)
{
    QString description;
    try {
        action();
        return true;
    } catch (const Failure& failure) {
        description = failure.description();
    } catch (const std::exception& failure) {
        description = QString::fromLocal8Bit(failure.what());
    } catch (...) {
    }
    report(description, line);
    return false;
}

bool GuardedHandler::test(int line, const std::function<bool()>& condition)
{
    // Starts true so that a condition that throws counts as holding, because the assignment never
    // happens.
    bool holds = true;
    step(line, [&] { holds = condition(); });
    return holds;
}

int GuardedHandler::failures() const
{
    return m_failures;
}

void GuardedHandler::report(const QString& description, int line)
{
    ++m_failures;
    // m_parent is a QPointer, so a parent destroyed meanwhile gives null and the box opens with no
    // parent.
    m_prompts.errorReport(m_parent.data(), ErrorReportText(description, m_location, line));
}
