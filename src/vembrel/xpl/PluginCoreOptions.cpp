#include "vembrel/xpl/PluginCoreOptions.h"

#include "vembrel/core/Vembrel.h"
#include "vembrel/xpl/CoreParts.h"
#include "vembrel/xpl/PluginTestSeams.h"

#if defined(TARVELIN_WITH_VOICE)
#include "vembrel/audio/VoiceManagerAs.h"
#include "vembrel/audio/VoiceSettings.h"
#include "vembrel/xpl/VoiceServerKey.h"
#endif

#include <memory>

#if defined(TARVELIN_WITH_VOICE)
#include <dlfcn.h>

namespace
{

// GStreamer keeps the types and callbacks the voice registers for the rest of the process, so once
// voice has run, an unloaded library would leave GStreamer calling into nothing: the library then
// stays loaded when the simulator unloads the plugin. (Without voice it really goes.)
void KeepLibraryLoaded()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KeepLibraryLoaded), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace
#endif

void ConfigurePluginCore()
{
    VembrelOptions options;
#if defined(TARVELIN_WITH_VOICE)
    // Called by the core once it has loaded the settings file, so the key is read from it then.
    options.voiceFactory = []() -> std::unique_ptr<IVoiceManager> {
        KeepLibraryLoaded();
        VoiceSettings settings;
        settings.serverSignatureKey =
            VoiceServerKeyFromSettings(sVembrel->GetConfig(), kDefaultVoiceServerSignatureKey);
        return std::make_unique<VoiceManagerAs<IVoiceManager>>(settings);
    };
#endif
    ApplyPluginTestSeams(options, PluginCore::Get().Session().get());
    sVembrel->SetOptions(std::move(options));
}
