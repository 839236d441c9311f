#pragma once

#include "desktoplauncher.h"

#include <QList>
#include <QUrl>

// A launcher that records the addresses it is asked to open. Installed as the program's
// launcher while it lives.
class RecordingLauncher : public DesktopLauncher {
public:
    RecordingLauncher();
    ~RecordingLauncher() override;
    RecordingLauncher(const RecordingLauncher&) = delete;
    RecordingLauncher& operator=(const RecordingLauncher&) = delete;

    void openUrl(const QUrl& url) override;

    const QList<QUrl>& urls() const;
    void clear();

private:
    QList<QUrl> m_urls;
};
