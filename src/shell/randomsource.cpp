/*
 * Seeds one generator per object from the current second, so objects made within the same second
 * give the same sequence.
 */
#include "randomsource.h"

#include <QTime>

SystemRandomSource::SystemRandomSource()
    : m_generator(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000))
{
}

double SystemRandomSource::uniform()
{
    return m_generator.generateDouble();
}
