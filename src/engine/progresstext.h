#pragma once

#include <QString>

#include <optional>

// The words beside the progress bar: "460,000 of 1,000,000 rows · about 12 s left", or only the
// counts while no estimate exists. Counts in English thousands form whatever the system's
// language; the time left in seconds below a minute, in minutes below 90 minutes, else in hours.
QString ProgressText(qint64 done, qint64 total, std::optional<qint64> secondsLeft);

// The time a run has left, from the rows it has done at the rate it has kept since its first
// report. No estimate exists until it has worked for a little while and done some rows.
class ProgressEstimate {
public:
    static constexpr qint64 kFirstEstimateMilliseconds = 2000;

    // Rows done of total, `elapsedMs` after the run started.
    void report(qint64 done, qint64 total, qint64 elapsedMs);
    // The time left `elapsedMs` after the run started: the estimate at the last report, less the
    // time since.
    std::optional<qint64> secondsLeft(qint64 elapsedMs) const;
    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }
    QString text(qint64 elapsedMs) const { return ProgressText(m_done, m_total, secondsLeft(elapsedMs)); }

private:
    qint64 m_done = 0;
    qint64 m_total = 0;
    qint64 m_at = 0;           // when the last report came
    qint64 m_leftAtReport = -1;  // milliseconds left as of the last report; -1 for none
};
