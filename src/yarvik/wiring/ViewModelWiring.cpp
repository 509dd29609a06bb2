#include "yarvik/wiring/ViewModelWiring.h"

#include <QQmlEngine>

#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/models/ModelTypes.h"
#include "yarvik/qml/ViewTypes.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/viewmodels/AddKivTestAircraftViewModel.h"
#include "yarvik/viewmodels/AudioSettingsViewModel.h"
#include "yarvik/viewmodels/AutoUnicomComposer.h"
#include "yarvik/viewmodels/AutoUnicomViewModel.h"
#include "yarvik/viewmodels/ClockViewModel.h"
#include "yarvik/viewmodels/ConnectViewModel.h"
#include "yarvik/viewmodels/LoginViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/NetworkConnectViewModel.h"
#include "yarvik/viewmodels/ServerListModel.h"
#include "yarvik/viewmodels/TCASViewModel.h"
#include "yarvik/viewmodels/ViewModelLinkEffects.h"
#include "yarvik/wiring/LinkWiring.h"

ViewModelWiring::ViewModelWiring() = default;
ViewModelWiring::ViewModelWiring(ViewModelWiring&&) noexcept = default;
ViewModelWiring::~ViewModelWiring() = default;

ViewModelWiring wireViewModels(ZarnApi* api, const LinkWiring& link, ExternalUIConfiguration* settings, QObject* owner)
{
    registerModelTypes();
    registerViewTypes();
    qmlRegisterUncreatableType<ServerListModel>("Yarvik", 1, 0, "ServerListModel", QString());
    constexpr const char* ViewModels = "Yarvik.ViewModels";
    ViewModelWiring wiring;

    ExternalInterfaceNetworkClient* client = link.client.get();
    wiring.main = new MainViewModel(api, client, link.simulatorData, settings, owner);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "MainViewModel", wiring.main);
    // A settings file that cannot be written is the pilot's to know; the run goes on.
    QObject::connect(settings, &ExternalUIConfiguration::saveFailed, wiring.main, &MainViewModel::showAlert);

    // The settings popup's audio, and the main screen's clock.
    wiring.audioSettings = new AudioSettingsViewModel(client, owner);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "AudioSettingsViewModel", wiring.audioSettings);
    wiring.clock = new ClockViewModel(owner);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "ClockViewModel", wiring.clock);

    wiring.connect = new ConnectViewModel(client, settings, owner);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "ConnectViewModel", wiring.connect);
    wiring.login = new LoginViewModel(api, settings, link.simulatorData, wiring.main, owner);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "LoginViewModel", wiring.login);
    QObject::connect(wiring.connect, &ConnectViewModel::connectedToVembrel, wiring.login,
                     &LoginViewModel::clientCredentialsAuthorize);

    wiring.network = new NetworkConnectViewModel(api, client, settings, wiring.main, wiring.login, owner);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "NetworkConnectViewModel", wiring.network);

    wiring.tcas = new TCASViewModel(owner);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "TCASViewModel", wiring.tcas);
    QObject::connect(wiring.tcas, &TCASViewModel::playSoundRequested, wiring.main,
                     [main = wiring.main](SoundType type) { main->playSound(type); });

    wiring.testAircraft = new AddKivTestAircraftViewModel(client, link.simulatorData, owner);
    wiring.main->setTestAircraft(wiring.testAircraft);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "AddKivTestAircraftViewModel", wiring.testAircraft);

    // Auto UNICOM: the pilot's selections and stage, and the report builder its window uses.
    wiring.autoUnicom = new AutoUnicomViewModel(owner);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "AutoUnicomViewModel", wiring.autoUnicom);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "AutoUnicomComposer",
                                 new AutoUnicomComposer(wiring.autoUnicom, owner));

    wiring.linkEffects =
        std::make_unique<ViewModelLinkEffects>(wiring.main, wiring.audioSettings, wiring.clock, wiring.tcas);
    client->setEffects(wiring.linkEffects.get());
    return wiring;
}
