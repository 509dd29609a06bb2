/*
 * Feeds Qt's process-wide type registry, so nothing is kept here. SearchModel gets a plain
 * registration because views create it; the rest go through registerReceivedType(), which holds
 * the module name, version and refusal text in one place. A further model that views receive needs
 * its include and one line in registerModelTypes().
 */
#include "yarvik/models/ModelTypes.h"

#include <QtQml>

#include "yarvik/link/UiAudioDevice.h"
#include "yarvik/models/ATCListModel.h"
#include "yarvik/models/ATISListModel.h"
#include "yarvik/models/ActiveFrequencyMessagesListModel.h"
#include "yarvik/models/ActivePrivateChatsListModel.h"
#include "yarvik/models/AtcPosition.h"
#include "yarvik/models/AudioDeviceListModel.h"
#include "yarvik/models/FlightPlanModel.h"
#include "yarvik/models/KIV.h"
#include "yarvik/models/KivAircraftListModel.h"
#include "yarvik/models/KivListModel.h"
#include "yarvik/models/PrivateChatListModel.h"
#include "yarvik/models/SearchModel.h"
#include "yarvik/models/TCASTrafficModel.h"

namespace
{
// Views import the module by this name, so a change here must be made in their import lines too.
constexpr const char* Uri = "Yarvik";

template <typename T>
void registerReceivedType(const char* name)
{
    // The text is the error shown when a view tries to create the type, such as "KIV objects come
    // from the view models".
    qmlRegisterUncreatableType<T>(Uri, 1, 0, name, QStringLiteral("%1 objects come from the view models").arg(name));
}
}  // namespace

void registerModelTypes()
{
    qmlRegisterType<SearchModel>(Uri, 1, 0, "SearchModel");
    registerReceivedType<ActiveFrequencyMessagesListModel>("ActiveFrequencyMessagesListModel");
    registerReceivedType<ATISListModel>("ATISListModel");
    registerReceivedType<ActivePrivateChatsListModel>("ActivePrivateChatsListModel");
    registerReceivedType<PrivateChatListModel>("PrivateChatListModel");
    registerReceivedType<ATCListModel>("ATCListModel");
    registerReceivedType<AtcPosition>("AtcPosition");
    registerReceivedType<AudioDeviceListModel>("AudioDeviceListModel");
    registerReceivedType<UiAudioDevice>("UiAudioDevice");
    registerReceivedType<FlightPlanModel>("FlightPlanModel");
    registerReceivedType<KivAircraftListModel>("KivAircraftListModel");
    registerReceivedType<KivListModel>("KivListModel");
    registerReceivedType<KIV>("KIV");
    registerReceivedType<TCASTrafficModel>("TCASTrafficModel");
}
