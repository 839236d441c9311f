/*
 * Keeps one private freetds.conf for the whole process and prepares connection strings that depend
 * on it. State() holds a single mutex-guarded record: the temporary folder, the file's path and
 * the sections keyed by lower-cased server name. install() creates the folder and sets FREETDSCONF
 * on its first successful call. addSection() rewrites the whole file through QSaveFile from a copy
 * of the map and keeps that copy only after the commit succeeds, so a failed write leaves the
 * known sections as they were. PreparedConnectionString() checks the details and the authorities
 * file name, adds the server's section when one is needed, then builds the string.
 */
#include "freetdsconf.h"

#include "database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kSystemAuthorities = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");

struct ConfState {
    QMutex mutex;
    std::unique_ptr<QTemporaryDir> folder;  // removed with everything in it when the program ends
    QString file;
    QMap<QString, QString> sections;        // by name in lower case: FreeTDS matches names so
};

ConfState& State()
{
    // A function-local static is constructed once, on first use, even when several threads call at
    // the same time, so every caller shares this one record.
    static ConfState state;
    return state;
}

// The user's runtime folder (owner-only, in memory) where there is one, else the temporary one.
QString FolderBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is used only when the variable is set and the folder exists; otherwise
    // Qt's temporary path is used.
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    return QDir::tempPath();
}

// FreeTDS reads a value up to ";" or "#" and folds runs of blanks into one.
bool FitsFreeTdsLine(const QString& value)
{
    // Rejects empty values, values over 200 characters, leading or trailing blanks and double
    // spaces, since FreeTDS would fold or cut them. Example: "/a  b.crt" fails on its double
    // space.
    if (value.isEmpty() || value.size() > 200 || value.trimmed() != value || value.contains(QLatin1String("  ")))
        return false;
    for (const QChar c : value) {
        // ";" and "#" would end the value early; tabs, line breaks and other control characters
        // would break or change the line.
        if (c == QLatin1Char(';') || c == QLatin1Char('#') || (c.isSpace() && c != QLatin1Char(' '))
            || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

}  // namespace

void PrivateFreeTdsConf::install()
{
    ConfState& state = State();
    const QMutexLocker lock(&state.mutex);
    // Later calls return at once and keep the first folder and the first FREETDSCONF value.
    if (state.folder)
        return;
    // mkdtemp makes the folder readable, writable and enterable by its owner only.
    auto folder = std::make_unique<QTemporaryDir>(FolderBase() + QStringLiteral("/velquor-XXXXXX"));
    // On failure nothing is stored, so path() stays empty and addSection() writes nothing.
    if (!folder->isValid()) {
        qWarning("Velquor: no private folder for the FreeTDS settings: %s", qPrintable(folder->errorString()));
        return;
    }
    state.file = folder->filePath(QStringLiteral("freetds.conf"));
    state.folder = std::move(folder);
    // The variable is set only after the folder is stored in the state, so it names a file inside
    // a folder the state keeps.
    qputenv("FREETDSCONF", QFile::encodeName(state.file));
}

QString PrivateFreeTdsConf::path()
{
    ConfState& state = State();
    const QMutexLocker lock(&state.mutex);
    return state.file;
}

void PrivateFreeTdsConf::addSection(const QString& name, const QString& text)
{
    ConfState& state = State();
    const QMutexLocker lock(&state.mutex);
    if (!state.folder)
        return;
    const QString key = name.toLower();
    // Identical text for the same name writes nothing. A missing key yields an empty QString, so
    // empty text for a new name also returns here.
    if (state.sections.value(key) == text)
        return;
    // Works on a copy, so the stored map changes only after the file has been committed.
    QMap<QString, QString> sections = state.sections;
    sections.insert(key, text);
    QSaveFile file(state.file);
    if (!file.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("The encrypted connection's settings could not be written to %1: %2")
                          .arg(state.file, file.errorString()));
    // The file holds nothing but the section texts, joined in key order, with no separator added
    // between them.
    for (const QString& section : std::as_const(sections))
        file.write(section.toUtf8());
    if (!file.commit())
        throw DbError(QStringLiteral("The encrypted connection's settings could not be written to %1: %2")
                          .arg(state.file, file.errorString()));
    // Permissions are set after the commit because the commit puts a new file in place; the result
    // is owner read and write only.
    QFile::setPermissions(state.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    state.sections = std::move(sections);
}

QString TrustedAuthoritiesFile()
{
    const QString chosen = qEnvironmentVariable("SSL_CERT_FILE");
    // An unset or empty SSL_CERT_FILE falls back to the system list.
    return chosen.isEmpty() ? kSystemAuthorities : chosen;
}

QString PreparedConnectionString(const ConnectionDetails& details)
{
    if (const QString unsendable = UnsendableDetail(details); !unsendable.isEmpty())
        throw DbError(unsendable);
    // Only details that need a section and name a server get one; all other details skip the
    // authorities checks entirely.
    if (NeedsFreeTdsSection(details) && !details.server.isEmpty()) {
        const QString authorities = TrustedAuthoritiesFile();
        if (!FitsFreeTdsLine(authorities))
            throw DbError(QStringLiteral("The file of trusted certificate authorities \"%1\" cannot be named to the "
                                         "ODBC driver: its name holds \";\", \"#\", a line break or doubled or "
                                         "outer blanks, or is too long.")
                              .arg(authorities));
        // Readability is checked before the section is written, so an unreadable file never
        // reaches freetds.conf.
        if (!QFileInfo(authorities).isReadable())
            throw DbError(QStringLiteral("The file of trusted certificate authorities \"%1\" cannot be read, so no "
                                         "server certificate can be checked.")
                              .arg(authorities));
        PrivateFreeTdsConf::addSection(details.server, FreeTdsSection(details, authorities));
    }
    return BuildConnectionString(details);
}
