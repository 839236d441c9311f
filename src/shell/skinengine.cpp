#include "skinengine.h"

#include "failure.h"

#include <QFile>

void ShippedSkinEngine::loadSkin(const QString& path, const QString& /*section*/)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot read the skin file %1: %2").arg(path, file.errorString()));
    m_styleSheet = QString::fromUtf8(file.readAll());
}

int ShippedSkinEngine::options() const
{
    return m_options;
}

void ShippedSkinEngine::setOptions(int options)
{
    m_options = options;
}

void ShippedSkinEngine::setWindowSkinned(bool on)
{
    m_windowSkinned = on;
}

void ShippedSkinEngine::setControlsSkinned(bool on)
{
    m_controlsSkinned = on;
}

void ShippedSkinEngine::applyToWindow(WId handle)
{
    // The style sheet has no notion of the options and switches: it is applied as it is.
    if (QWidget* window = QWidget::find(handle))
        window->setStyleSheet(m_styleSheet);
}
