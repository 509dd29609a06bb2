#pragma once
// Start-up of the view models: each one made with what it works with and offered to the views as
// their singleton of the same name, the signals between them connected, and the link client's
// effects, through which what the plugin reports reaches them.

#include <memory>

class AddKivTestAircraftViewModel;
class AudioSettingsViewModel;
class AutoUnicomViewModel;
class ClockViewModel;
class ConnectViewModel;
class ExternalUIConfiguration;
class LoginViewModel;
class MainViewModel;
class MessagesViewModel;
class NetworkConnectViewModel;
class QObject;
class RadiosViewModel;
class TCASViewModel;
class ViewModelLinkEffects;
class ZarnApi;
struct LinkWiring;

// The view models are owned by the owner handed to wireViewModels; the effects by this.
struct ViewModelWiring
{
    ViewModelWiring();
    ViewModelWiring(ViewModelWiring&&) noexcept;
    ~ViewModelWiring();

    MainViewModel* main = nullptr;
    MessagesViewModel* messages = nullptr;
    RadiosViewModel* radios = nullptr;
    AudioSettingsViewModel* audioSettings = nullptr;
    ClockViewModel* clock = nullptr;
    ConnectViewModel* connect = nullptr;
    LoginViewModel* login = nullptr;
    NetworkConnectViewModel* network = nullptr;
    TCASViewModel* tcas = nullptr;
    AddKivTestAircraftViewModel* testAircraft = nullptr;
    AutoUnicomViewModel* autoUnicom = nullptr;
    std::unique_ptr<ViewModelLinkEffects> linkEffects;
};

ViewModelWiring wireViewModels(ZarnApi* api, const LinkWiring& link, ExternalUIConfiguration* settings, QObject* owner);
