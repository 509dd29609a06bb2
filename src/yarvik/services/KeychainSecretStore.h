#pragma once
// Secrets in the desktop's secret service through QtKeychain. Reads wait for the answer (with a
// time limit) so start-up has the values before anything reads them; writes are queued and run one
// after another. When the service does not answer, the store reports itself not persistent and the
// settings keep the secrets in memory for the run.

#include <QObject>
#include <QPair>
#include <QQueue>
#include <QString>

#include "yarvik/services/SecretStore.h"

class KeychainSecretStore : public QObject, public SecretStore
{
    Q_OBJECT
public:
    // service: the keychain's service name under which every key is filed.
    explicit KeychainSecretStore(QString service, int timeoutMs = 3000, QObject* parent = nullptr);

    bool isPersistent() const override { return m_available; }
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;

    // Asks the service once whether it answers at all; false when it does not.
    bool probe();

private:
    void startNextWrite();

    QString m_service;
    int m_timeoutMs;
    bool m_available = false;
    bool m_writing = false;
    QQueue<QPair<QString, QString>> m_pendingWrites;
};
