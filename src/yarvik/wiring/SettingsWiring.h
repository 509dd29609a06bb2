#pragma once
// Start-up of the settings: the secret store the keychain offers (memory when none answers) and the
// settings read through it, offered to the views as their `ExternalUIConfiguration` singleton.

#include <memory>

#include "yarvik/services/SecretStore.h"

class ExternalUIConfiguration;
class QObject;

struct SettingsWiring
{
    std::unique_ptr<SecretStore> secrets;
    ExternalUIConfiguration* settings = nullptr;  // owned by the owner handed to wireSettings
};

SettingsWiring wireSettings(QObject* owner);
