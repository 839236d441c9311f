#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one exception type family of the program: carries the description shown in the error report.
class Failure : public std::exception {
public:
    explicit Failure(QString description);

    const QString& description() const;
    const char* what() const noexcept override;

private:
    QString m_description;
    QByteArray m_utf8;
};
