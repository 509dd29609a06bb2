/*
 * Picks a secret store, builds the settings on it and loads them before QML can reach them.
 */
#include "yarvik/wiring/SettingsWiring.h"

#include <QQmlEngine>
#include <QtDebug>

#include "yarvik/services/ExternalUIConfiguration.h"
#ifdef YARVIK_HAVE_KEYCHAIN
#include "yarvik/services/KeychainSecretStore.h"
#endif

namespace
{
std::unique_ptr<SecretStore> makeSecretStore()
{
#ifdef YARVIK_HAVE_KEYCHAIN
    auto keychain = std::make_unique<KeychainSecretStore>(QStringLiteral("ZARN Pilot Client"));
    // A keychain that fails its probe is dropped, and the memory store takes its place.
    if (keychain->probe())
        return keychain;
#endif
    qWarning("No keychain answers: the network password and the web login are kept for this run only");
    return std::make_unique<MemorySecretStore>();
}
}

SettingsWiring wireSettings(QObject* owner)
{
    // The secrets are read before anything asks for them.
    SettingsWiring wiring;
    wiring.secrets = makeSecretStore();
    // The settings get a bare pointer; the returned struct keeps ownership of the store.
    wiring.settings = new ExternalUIConfiguration(wiring.secrets.get(), owner);
    wiring.settings->loadConfiguration();
    qmlRegisterSingletonInstance("Yarvik.Configuration", 1, 0, "ExternalUIConfiguration", wiring.settings);
    return wiring;
}
