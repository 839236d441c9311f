/*
 * Stands in for the program's launcher while alive, recording each requested URL.
 */
#include "recordinglauncher.h"

RecordingLauncher::RecordingLauncher()
{
    SetAppLauncher(this);
}

RecordingLauncher::~RecordingLauncher()
{
    // Leaves a launcher installed later in place.
    if (&AppLauncher() == this)
        SetAppLauncher(nullptr);
}

void RecordingLauncher::openUrl(const QUrl& url)
{
    m_urls.append(url);
}

const QList<QUrl>& RecordingLauncher::urls() const
{
    return m_urls;
}

void RecordingLauncher::clear()
{
    m_urls.clear();
}
