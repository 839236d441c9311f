/*
 * Holds the description and its UTF-8 copy; what() returns that copy's buffer, valid while this
 * object lives.
 */
#include "failure.h"

#include <utility>

Failure::Failure(QString description)
    : m_description(std::move(description)), m_utf8(m_description.toUtf8())
{
}

const QString& Failure::description() const
{
    return m_description;
}

const char* Failure::what() const noexcept
{
    return m_utf8.constData();
}
