#pragma once

#include <QSet>
#include <QString>

// Decides which refused rows the user is shown: the first refusal with each server message at
// once, for the first few distinct messages; every refusal is counted. A table the user may not
// change refuses every row with one message: one report, however many rows.
class RefusalTally {
public:
    // More distinct messages than this (a message that names each row's own value) are only
    // counted: the reports stay bounded whatever the server says.
    static constexpr int kShownMessages = 10;

    // Counts the refusal; true when it is to be reported now.
    bool add(const QString& message);

    qsizetype refused() const { return m_refused; }
    // Distinct messages beyond the shown ones.
    int unshownMessages() const { return m_unshown; }

private:
    QSet<QString> m_shown;
    QSet<QString> m_unshownSeen;
    qsizetype m_refused = 0;
    int m_unshown = 0;
};
