#pragma once
// Where the user interface keeps its secrets (the network password and the web login's refresh
// token): never in the settings file. The system keychain when one answers, else memory for the
// run only.

#include <QObject>
#include <QString>

#include <optional>

class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // Whether values outlive the run.
    virtual bool isPersistent() const = 0;

    // Reads a stored value, waiting for the store's answer (start-up only). Empty optional when
    // nothing is stored under the key or the store cannot be reached.
    virtual std::optional<QString> read(const QString& key) = 0;

    // Stores the value (an empty value removes the entry). May complete later; writes complete
    // in call order.
    virtual void write(const QString& key, const QString& value) = 0;
};

// Keeps the values for this run only.
class MemorySecretStore : public SecretStore
{
public:
    bool isPersistent() const override { return false; }
    std::optional<QString> read(const QString&) override { return std::nullopt; }
    void write(const QString&, const QString&) override {}
};
