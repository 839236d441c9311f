#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class Keyring;
class QEventLoop;

// Where the connection window keeps the password: in the desktop's keyring when one answers,
// otherwise, as before, in the owner-only settings file. A password the file holds (stored by an
// earlier version, or kept there when the keyring failed) moves to the keyring and leaves the
// file only once the keyring has confirmed it, so nothing is lost on any path. Every wait on the
// keyring is bounded: a locked keyring that prompts costs at most that long, then the file
// serves.
class PasswordStore : public QObject {
    Q_OBJECT

public:
    enum class Place { Keyring, SettingsFile };

    // Without a keyring the settings file keeps the password.
    PasswordStore(Keyring* keyring, std::chrono::milliseconds wait, QObject* parent = nullptr);
    ~PasswordStore() override;

    // At start-up: the stored password, moved from the file to the keyring where it is still in
    // the file. Waits on the keyring, painting but taking no user input meanwhile.
    QString load();
    // Every change of the password field. The keyring is written in the background; what it
    // refuses or leaves unanswered goes into the file.
    void save(const QString& password);
    // Waits for a keyring write still under way; what it has not confirmed goes into the file.
    void finish();

    Place place() const { return m_place; }

signals:
    void placeChanged(PasswordStore::Place place);

private:
    void setPlace(Place place);
    void startWrite();
    void written(bool confirmed, const QString& value);
    void keepInFile(const QString& password);

    Keyring* m_keyring;
    std::chrono::milliseconds m_wait;
    Place m_place = Place::SettingsFile;
    bool m_writing = false;
    QString m_inFlight;                // what the write under way stores
    std::optional<QString> m_next;     // typed while a write was under way
    std::optional<QString> m_stored;   // what the keyring holds, as far as is known
    quint64 m_write = 0;               // numbers the writes, so a late answer is told apart
    QEventLoop* m_finishing = nullptr; // finish() waiting for the writes to end
};
