#include "vembrel/xpl/PluginCoreOptions.h"

#include "vembrel/core/Vembrel.h"
#include "vembrel/xpl/PluginTestSeams.h"

#if defined(TARVELIN_WITH_VOICE)
#include "vembrel/audio/VoiceManagerAs.h"
#include "vembrel/audio/VoiceSettings.h"
#include "vembrel/xpl/VoiceServerKey.h"
#endif

#include <memory>

void ConfigurePluginCore()
{
    VembrelOptions options;
#if defined(TARVELIN_WITH_VOICE)
    // Called by the core once it has loaded the settings file, so the key is read from it then.
    options.voiceFactory = []() -> std::unique_ptr<IVoiceManager> {
        VoiceSettings settings;
        settings.serverSignatureKey = VoiceServerKeyFromSettings(sVembrel->GetConfig(), kDefaultVoiceServerSignatureKey);
        return std::make_unique<VoiceManagerAs<IVoiceManager>>(settings);
    };
#endif
    ApplyPluginTestSeams(options);
    sVembrel->SetOptions(std::move(options));
}
