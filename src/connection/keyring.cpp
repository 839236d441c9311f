#include "keyring.h"

#include <qt6keychain/keychain.h>

namespace {

// The name the secrets are filed under in the keyring, beside the key.
const QString kService = QStringLiteral("Velquor");

Keyring::Answer AnswerOf(const QKeychain::Job& job, const QString& secret)
{
    Keyring::Answer answer;
    switch (job.error()) {
    case QKeychain::NoError:
        answer.outcome = Keyring::Outcome::Done;
        answer.secret = secret;
        break;
    case QKeychain::EntryNotFound:
        answer.outcome = Keyring::Outcome::NotFound;
        break;
    default:
        answer.outcome = Keyring::Outcome::Failed;
        answer.error = job.errorString();
        break;
    }
    return answer;
}

}  // namespace

SecretServiceKeyring::SecretServiceKeyring(QObject* parent)
    : QObject(parent)
{
}

void SecretServiceKeyring::read(const QString& key, Done done)
{
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setAutoDelete(true);
    // Never the plain-text file QtKeychain would otherwise fall back on: the program keeps its
    // own owner-only settings file for that.
    job->setInsecureFallback(false);
    job->setKey(key);
    // The answer is dropped when this keyring has gone by then.
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* finished) {
        const auto* reading = static_cast<QKeychain::ReadPasswordJob*>(finished);
        done(AnswerOf(*finished, reading->textData()));
    });
    job->start();
}

void SecretServiceKeyring::write(const QString& key, const QString& secret, Done done)
{
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(secret);
    connect(job, &QKeychain::Job::finished, this,
            [done = std::move(done)](QKeychain::Job* finished) { done(AnswerOf(*finished, QString())); });
    job->start();
}
