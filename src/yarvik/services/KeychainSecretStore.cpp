#include "yarvik/services/KeychainSecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <QtDebug>

#include <qt6keychain/keychain.h>

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_timeoutMs(timeoutMs)
{
}

bool KeychainSecretStore::probe()
{
    // Reading an entry that may not exist tells whether a service answers: "not found" is an
    // answer, "no backend" or silence is not.
    auto* job = new QKeychain::ReadPasswordJob(m_service, this);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(QStringLiteral("probe"));
    QEventLoop loop;
    bool finished = false;
    connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec();
    m_available = finished && (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
    if (finished)
        job->deleteLater();
    else
        connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    return m_available;
}

std::optional<QString> KeychainSecretStore::read(const QString& key)
{
    if (!m_available)
        return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(m_service, this);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    QEventLoop loop;
    bool finished = false;
    connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec();
    std::optional<QString> result;
    if (finished && job->error() == QKeychain::NoError)
        result = job->textData();
    if (finished)
        job->deleteLater();
    else
        connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    return result;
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
    connect(job, &QKeychain::Job::finished, this, [this, key](QKeychain::Job* done) {
        if (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound)
            qWarning() << "Could not update the keychain entry" << key << ":" << done->errorString();
        startNextWrite();
    });
    job->start();
}
