#include "yarvik/services/KeychainSecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <QtDebug>

#include <qt6keychain/keychain.h>

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_timeoutMs(timeoutMs)
{
}

namespace
{
struct ReadAnswer
{
    QKeychain::Error error;
    QString text;
};

// Reads one entry, waiting at most timeoutMs for the service; nothing when it has not answered by
// then (the job, left running, deletes itself once it ends).
std::optional<ReadAnswer> ReadWithin(const QString& service, const QString& key, int timeoutMs, QObject* parent)
{
    auto* job = new QKeychain::ReadPasswordJob(service, parent);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec();
    if (!finished)
    {
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        return std::nullopt;
    }
    ReadAnswer answer{job->error(), job->textData()};
    job->deleteLater();
    return answer;
}
}  // namespace

bool KeychainSecretStore::probe()
{
    // Reading an entry that may not exist tells whether a service answers: "not found" is an
    // answer, "no backend" or silence is not.
    const auto answer = ReadWithin(m_service, QStringLiteral("probe"), m_timeoutMs, this);
    m_available = answer && (answer->error == QKeychain::NoError || answer->error == QKeychain::EntryNotFound);
    return m_available;
}

std::optional<QString> KeychainSecretStore::read(const QString& key)
{
    if (!m_available)
        return std::nullopt;
    const auto answer = ReadWithin(m_service, key, m_timeoutMs, this);
    if (answer && answer->error == QKeychain::NoError)
        return answer->text;
    return std::nullopt;
}

void KeychainSecretStore::write(const QString& key, const QString& value)
{
    if (!m_available)
        return;
    m_pendingWrites.enqueue({key, value});
    if (!m_writing)
        startNextWrite();
}

void KeychainSecretStore::startNextWrite()
{
    if (m_pendingWrites.isEmpty())
    {
        m_writing = false;
        return;
    }
    m_writing = true;
    const auto [key, value] = m_pendingWrites.dequeue();
    QKeychain::Job* job = nullptr;
    if (value.isEmpty())
    {
        auto* remove = new QKeychain::DeletePasswordJob(m_service, this);
        remove->setKey(key);
        job = remove;
    }
    else
    {
        auto* store = new QKeychain::WritePasswordJob(m_service, this);
        store->setKey(key);
        store->setTextData(value);
        job = store;
    }
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    // An init-capture: clang before 16 cannot capture a structured binding by name.
    connect(job, &QKeychain::Job::finished, this, [this, key = key](QKeychain::Job* done) {
        if (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound)
            qWarning() << "Could not update the keychain entry" << key << ":" << done->errorString();
        startNextWrite();
    });
    job->start();
}
