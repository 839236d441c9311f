/*
 * Counts every refusal, and reports a message only the first time and only among the first ten
 * distinct ones.
 */
#include "refusaltally.h"

bool RefusalTally::add(const QString& message)
{
    ++m_refused;
    if (m_shown.contains(message))
        return false;
    if (m_shown.size() < kShownMessages) {
        m_shown.insert(message);
        return true;
    }
    if (!m_unshownSeen.contains(message)) {
        m_unshownSeen.insert(message);
        ++m_unshown;
    }
    return false;
}
