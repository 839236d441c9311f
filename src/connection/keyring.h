#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The desktop's keyring as the connection window keeps its password there: one secret under a
// key. Every call answers later, through `done`, on the calling thread's event loop; an answer
// may never come (a locked keyring waiting on its prompt), so callers bound their waits.
class Keyring {
public:
    enum class Outcome { Done, NotFound, Failed };
    struct Answer {
        Outcome outcome = Outcome::Failed;
        QString secret;  // what a read found
        QString error;   // the keyring's own words for a failure
    };
    using Done = std::function<void(const Answer&)>;

    virtual ~Keyring() = default;
    virtual void read(const QString& key, Done done) = 0;
    virtual void write(const QString& key, const QString& secret, Done done) = 0;
};

// The Secret Service of the desktop session (GNOME Keyring, KWallet and others) through
// QtKeychain. Where no session bus or service is there to ask, the answer is Failed.
class SecretServiceKeyring : public QObject, public Keyring {
    Q_OBJECT

public:
    explicit SecretServiceKeyring(QObject* parent = nullptr);
    void read(const QString& key, Done done) override;
    void write(const QString& key, const QString& secret, Done done) override;
};
