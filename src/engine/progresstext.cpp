/*
 * Formats the progress line and estimates the time left from the average rate since the run
 * started.
 */
#include "progresstext.h"

#include "changereport.h"

#include <QtMath>

QString ProgressText(qint64 done, qint64 total, std::optional<qint64> secondsLeft)
{
    QString text = QStringLiteral("%1 of %2 rows").arg(FormatCount(done), FormatCount(total));
    if (!secondsLeft)
        return text;
    // Anything under a second still reads 1 s. 150 s gives 2.5, rounded to 3 min, and 5400 s gives
    // 1.5, rounded to 2 h.
    const qint64 seconds = qMax<qint64>(1, *secondsLeft);
    QString left;
    if (seconds < 60)
        left = QStringLiteral("%1 s").arg(seconds);
    else if (seconds < 90 * 60)
        left = QStringLiteral("%1 min").arg(qRound64(double(seconds) / 60.0));
    else
        left = QStringLiteral("%1 h").arg(qRound64(double(seconds) / 3600.0));
    return text + QStringLiteral(" \u00b7 about ") + left + QStringLiteral(" left");
}

void ProgressEstimate::report(qint64 done, qint64 total, qint64 elapsedMs)
{
    m_done = done;
    m_total = qMax(total, done);
    m_at = elapsedMs;
    if (elapsedMs < kFirstEstimateMilliseconds || done <= 0) {
        m_leftAtReport = -1;
        return;
    }
    // Rows left times milliseconds per row so far: 460,000 of 1,000,000 after 10,000 ms gives
    // about 11,739 ms, which secondsLeft rounds up to 12 s.
    m_leftAtReport = qint64(double(m_total - done) * double(elapsedMs) / double(done));
}

std::optional<qint64> ProgressEstimate::secondsLeft(qint64 elapsedMs) const
{
    if (m_leftAtReport < 0)
        return std::nullopt;
    const qint64 left = qMax<qint64>(0, m_leftAtReport - (elapsedMs - m_at));
    return (left + 999) / 1000;
}
