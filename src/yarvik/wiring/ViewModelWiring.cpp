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
#include "yarvik/viewmodels/MessagesViewModel.h"
#include "yarvik/viewmodels/NetworkConnectViewModel.h"
#include "yarvik/viewmodels/RadiosViewModel.h"
#include "yarvik/viewmodels/ServerListModel.h"
#include "yarvik/viewmodels/TCASViewModel.h"
#include "yarvik/viewmodels/ViewModelLinkEffects.h"
#include "yarvik/wiring/LinkWiring.h"

ViewModelWiring::ViewModelWiring() = default;
ViewModelWiring::ViewModelWiring(ViewModelWiring&&) noexcept = default;
ViewModelWiring::~ViewModelWiring() = default;

// The type registration of the module Yarvik.ViewModels, generated from the view models' classes.
void qml_register_types_Yarvik_ViewModels();

ViewModelWiring wireViewModels(ZarnApi* api, const LinkWiring& link, ExternalUIConfiguration* settings, QObject* owner)
{
    // The module lies in a static library: naming its registration links it into the program, and
    // the QML engine runs it when a view first imports the module.
    volatile auto registerViewModels = &qml_register_types_Yarvik_ViewModels;
    Q_UNUSED(registerViewModels);
    registerModelTypes();
    registerViewTypes();
    qmlRegisterUncreatableType<ServerListModel>("Yarvik", 1, 0, "ServerListModel", QString());
    ViewModelWiring wiring;

    ExternalInterfaceNetworkClient* client = link.client.get();
    wiring.main = new MainViewModel(api, client, settings, owner);
    MainViewModel::offerToQml(wiring.main);
    // A settings file that cannot be written is the pilot's to know; the run goes on.
    QObject::connect(settings, &ExternalUIConfiguration::saveFailed, wiring.main, &MainViewModel::showAlert);

    // What the pilot reads and writes, and the radios.
    wiring.messages = new MessagesViewModel(client, link.simulatorData, owner);
    MessagesViewModel::offerToQml(wiring.messages);
    QObject::connect(wiring.messages, &MessagesViewModel::playSoundRequested, wiring.main, &MainViewModel::playSound);
    wiring.radios = new RadiosViewModel(client, link.simulatorData, settings, owner);
    RadiosViewModel::offerToQml(wiring.radios);

    // The settings popup's audio, and the main screen's clock.
    wiring.audioSettings = new AudioSettingsViewModel(client, owner);
    AudioSettingsViewModel::offerToQml(wiring.audioSettings);
    wiring.clock = new ClockViewModel(owner);
    ClockViewModel::offerToQml(wiring.clock);

    wiring.connect = new ConnectViewModel(client, settings, owner);
    ConnectViewModel::offerToQml(wiring.connect);
    wiring.login = new LoginViewModel(api, settings, link.simulatorData, wiring.main, wiring.messages, owner);
    LoginViewModel::offerToQml(wiring.login);
    QObject::connect(wiring.connect, &ConnectViewModel::connectedToVembrel, wiring.login,
                     &LoginViewModel::clientCredentialsAuthorize);

    wiring.network =
        new NetworkConnectViewModel(api, client, settings, wiring.main, wiring.messages, wiring.login, owner);
    NetworkConnectViewModel::offerToQml(wiring.network);

    wiring.tcas = new TCASViewModel(owner);
    TCASViewModel::offerToQml(wiring.tcas);
    QObject::connect(wiring.tcas, &TCASViewModel::playSoundRequested, wiring.main,
                     [main = wiring.main](SoundType type) { main->playSound(type); });

    wiring.testAircraft = new AddKivTestAircraftViewModel(client, link.simulatorData, owner);
    wiring.messages->setTestAircraft(wiring.testAircraft);
    AddKivTestAircraftViewModel::offerToQml(wiring.testAircraft);

    // Auto UNICOM: the pilot's selections and stage, and the report builder its window uses.
    wiring.autoUnicom = new AutoUnicomViewModel(owner);
    AutoUnicomViewModel::offerToQml(wiring.autoUnicom);
    AutoUnicomComposer::offerToQml(new AutoUnicomComposer(wiring.autoUnicom, owner));

    wiring.linkEffects = std::make_unique<ViewModelLinkEffects>(wiring.main, wiring.messages, wiring.radios,
                                                                wiring.audioSettings, wiring.clock, wiring.tcas);
    client->setEffects(wiring.linkEffects.get());
    return wiring;
}
