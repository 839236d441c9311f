/*
 * Decides at load where the password lives and keeps it there as it changes. load() waits,
 * bounded, on one keyring call: with no keyring, or when the keyring fails or stays silent, the
 * settings file serves; a password found in the file is written to the keyring and leaves the file
 * only once that write is confirmed. save() writes the file directly, or runs keyring writes one
 * at a time in the background, queueing only the newest text. A write that fails or times out
 * sends the newest text to the file and switches the place for good. finish() waits, bounded, for
 * a write still running.
 */
#include "passwordstore.h"

#include "keyring.h"
#include "settingsstore.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace {

const QString kPasswordKey = QStringLiteral("MSPassword");

// The keyring entry belongs to the settings it stands in for: the demo's settings folder, or a
// test's, never overwrites the password of the user's own.
QString KeyringKey()
{
    return kPasswordKey + QStringLiteral(" in ") + SettingsFileName();
}

// Runs one keyring call and waits for its answer at most `wait`; no answer counts as a failure.
// The answer of a call given up on arrives into nothing.
Keyring::Answer WaitFor(const std::function<void(Keyring::Done)>& call, std::chrono::milliseconds wait)
{
    // Both live on the heap and are shared with the callback, because the answer may come
    // synchronously inside `call` or long after this function has returned.
    auto answer = std::make_shared<std::optional<Keyring::Answer>>();
    auto loop = std::make_shared<QEventLoop>();
    call([answer, weak = std::weak_ptr<QEventLoop>(loop)](const Keyring::Answer& given) {
        *answer = given;
        if (const auto running = weak.lock())
            running->quit();
    });
    // A keyring that answered synchronously has already filled `answer`, so no loop is run.
    if (!answer->has_value()) {
        QTimer::singleShot(wait, loop.get(), &QEventLoop::quit);
        loop->exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (answer->has_value())
        return **answer;
    // `none.outcome` keeps its default, Failed, so callers treat silence exactly as a refusal.
    Keyring::Answer none;
    none.error = QStringLiteral("The keyring did not answer.");
    return none;
}

}  // namespace

PasswordStore::PasswordStore(Keyring* keyring, std::chrono::milliseconds wait, QObject* parent)
    : QObject(parent)
    , m_keyring(keyring)
    , m_wait(wait)
{
}

PasswordStore::~PasswordStore() = default;

QString PasswordStore::load()
{
    // Whether the key exists, not whether its text is empty, decides the move to the keyring.
    const bool inFile = HasSetting(kPasswordKey);
    const QString filePassword = ReadSetting(kPasswordKey);
    if (!m_keyring) {
        setPlace(Place::SettingsFile);
        return filePassword;
    }
    if (inFile) {
        const Keyring::Answer answer = WaitFor(
            [&](Keyring::Done done) { m_keyring->write(KeyringKey(), filePassword, std::move(done)); }, m_wait);
        // Refused or unanswered: nothing is removed, and the file goes on serving.
        if (answer.outcome != Keyring::Outcome::Done) {
            setPlace(Place::SettingsFile);
            return filePassword;
        }
        // Recording what the keyring holds lets the first save() of this same text return without
        // writing it again.
        m_stored = filePassword;
        RemoveSetting(kPasswordKey);
        setPlace(Place::Keyring);
        return filePassword;
    }
    const Keyring::Answer answer =
        WaitFor([&](Keyring::Done done) { m_keyring->read(KeyringKey(), std::move(done)); }, m_wait);
    // Only Failed falls back to the file; NotFound counts as a keyring with no password yet, so
    // `m_stored` becomes an empty string and load returns "".
    if (answer.outcome == Keyring::Outcome::Failed) {
        setPlace(Place::SettingsFile);
        return {};
    }
    m_stored = answer.outcome == Keyring::Outcome::Done ? answer.secret : QString();
    setPlace(Place::Keyring);
    return *m_stored;
}

void PasswordStore::save(const QString& password)
{
    if (m_place == Place::SettingsFile) {
        WriteSetting(kPasswordKey, password);
        return;
    }
    // While a write is running, even an equal text is queued, because the running write may still
    // fail.
    if (!m_writing && m_stored == password)
        return;  // filled in at load: already where it belongs
    // Only the newest text is kept: typing "a", "ab", "abc" during one write leaves "abc" as the
    // next write.
    m_next = password;
    if (!m_writing)
        startWrite();
}

void PasswordStore::startWrite()
{
    const QString value = *m_next;
    m_next.reset();
    m_writing = true;
    m_inFlight = value;
    // finish() bumps `m_write`, so an answer or timer belonging to an abandoned write is ignored.
    const quint64 write = ++m_write;
    // The keyring answer and the timer race; whichever comes first sets this flag, and the other
    // then returns.
    auto answered = std::make_shared<bool>(false);
    m_keyring->write(KeyringKey(), value, [this, write, value, answered](const Keyring::Answer& answer) {
        if (*answered || write != m_write)
            return;
        *answered = true;
        written(answer.outcome == Keyring::Outcome::Done, value);
    });
    // A synchronous answer has already run written(), so no timer is started.
    if (*answered)
        return;
    QTimer::singleShot(m_wait, this, [this, write, value, answered] {
        if (*answered || write != m_write)
            return;
        *answered = true;
        written(false, value);
    });
}

void PasswordStore::written(bool confirmed, const QString& value)
{
    m_writing = false;
    if (!confirmed) {
        // The newest typed text, or else the refused one, goes into the file, and every later
        // save() writes the file directly.
        keepInFile(m_next.value_or(value));
        m_next.reset();
    } else {
        m_stored = value;
        if (m_next)
            startWrite();
    }
    // Ends finish()'s wait as soon as nothing is being written.
    if (!m_writing && m_finishing)
        m_finishing->quit();
}

void PasswordStore::keepInFile(const QString& password)
{
    WriteSetting(kPasswordKey, password);
    setPlace(Place::SettingsFile);
}

void PasswordStore::finish()
{
    if (m_writing) {
        QEventLoop loop;
        m_finishing = &loop;
        QTimer::singleShot(m_wait, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_finishing = nullptr;
    }
    if (m_writing) {
        ++m_write;  // whatever the keyring answers later changes nothing
        m_writing = false;
        // The newest typed text, or else the one whose write went unanswered, is what lands in the
        // file.
        keepInFile(m_next.value_or(m_inFlight));
        m_next.reset();
    }
}

void PasswordStore::setPlace(Place place)
{
    if (m_place == place)
        return;
    m_place = place;
    emit placeChanged(place);
}
