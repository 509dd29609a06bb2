/*
 * Gives the QML linter a description of native classes without touching their own headers. Every
 * struct is an empty carrier: Q_GADGET makes moc read it, QML_FOREIGN points the registration at
 * the real class, and QML_NAMED_ELEMENT sets the name QML writes. The entries fall into two
 * groups: types a view may instantiate, and types marked QML_UNCREATABLE, which QML can name but
 * not build. Their order does not matter, but name and creatability have to agree with what
 * start-up registers, or the linter judges the views by other rules than the engine applies.
 */
#pragma once
// The native types start-up registers in the module Yarvik (qml/ViewTypes.cpp, models/ModelTypes.cpp,
// web/WebQmlTypes.cpp, wiring/ViewModelWiring.cpp), described for the QML linter, which reads them
// beside the module's own files. Never linked into a program: the program registers them itself.

#include <QtQml/qqml.h>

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
#include "yarvik/qml/NativeCaret.h"
#include "yarvik/qml/TCASDisplay.h"
#include "yarvik/viewmodels/ServerListModel.h"
#include "yarvik/web/Rating.h"
#include "yarvik/web/SoftwareVersion.h"
#include "yarvik/web/StaffPosition.h"
#include "yarvik/web/User.h"

// Made in QML.

struct TCASDisplayForLint
{
    // moc stores the macros below as class information of this struct; without Q_GADGET they would
    // not reach the type description.
    Q_GADGET
    QML_FOREIGN(TCASDisplay)
    QML_NAMED_ELEMENT(TCASDisplay)
};

struct NativeCaretForLint
{
    Q_GADGET
    QML_FOREIGN(NativeCaret)
    QML_NAMED_ELEMENT(NativeCaret)
};

// With no QML_UNCREATABLE here, a view may declare a SearchModel object of its own; adding the
// macro would make the linter complain about such a declaration.
struct SearchModelForLint
{
    Q_GADGET
    QML_FOREIGN(SearchModel)
    QML_NAMED_ELEMENT(SearchModel)
};

// Handed to QML by the view models.

struct ActiveFrequencyMessagesListModelForLint
{
    // QML_UNCREATABLE keeps the name usable for property types and enum values; only creating an
    // object is refused, with the string as the reason.
    Q_GADGET
    QML_FOREIGN(ActiveFrequencyMessagesListModel)
    QML_NAMED_ELEMENT(ActiveFrequencyMessagesListModel)
    QML_UNCREATABLE("made by the program")
};

struct ATISListModelForLint
{
    Q_GADGET
    QML_FOREIGN(ATISListModel)
    QML_NAMED_ELEMENT(ATISListModel)
    QML_UNCREATABLE("made by the program")
};

struct ActivePrivateChatsListModelForLint
{
    Q_GADGET
    QML_FOREIGN(ActivePrivateChatsListModel)
    QML_NAMED_ELEMENT(ActivePrivateChatsListModel)
    QML_UNCREATABLE("made by the program")
};

struct PrivateChatListModelForLint
{
    Q_GADGET
    QML_FOREIGN(PrivateChatListModel)
    QML_NAMED_ELEMENT(PrivateChatListModel)
    QML_UNCREATABLE("made by the program")
};

struct ATCListModelForLint
{
    Q_GADGET
    QML_FOREIGN(ATCListModel)
    QML_NAMED_ELEMENT(ATCListModel)
    QML_UNCREATABLE("made by the program")
};

struct AtcPositionForLint
{
    Q_GADGET
    QML_FOREIGN(AtcPosition)
    QML_NAMED_ELEMENT(AtcPosition)
    QML_UNCREATABLE("made by the program")
};

struct AudioDeviceListModelForLint
{
    Q_GADGET
    QML_FOREIGN(AudioDeviceListModel)
    QML_NAMED_ELEMENT(AudioDeviceListModel)
    QML_UNCREATABLE("made by the program")
};

// QML_FOREIGN takes the C++ name as seen from global scope, QML_NAMED_ELEMENT the bare QML name.
// They match here; a class in a namespace needs the qualified name in the first macro only.
struct UiAudioDeviceForLint
{
    Q_GADGET
    QML_FOREIGN(UiAudioDevice)
    QML_NAMED_ELEMENT(UiAudioDevice)
    QML_UNCREATABLE("made by the program")
};

struct FlightPlanModelForLint
{
    Q_GADGET
    QML_FOREIGN(FlightPlanModel)
    QML_NAMED_ELEMENT(FlightPlanModel)
    QML_UNCREATABLE("made by the program")
};

struct KivAircraftListModelForLint
{
    Q_GADGET
    QML_FOREIGN(KivAircraftListModel)
    QML_NAMED_ELEMENT(KivAircraftListModel)
    QML_UNCREATABLE("made by the program")
};

struct KivListModelForLint
{
    Q_GADGET
    QML_FOREIGN(KivListModel)
    QML_NAMED_ELEMENT(KivListModel)
    QML_UNCREATABLE("made by the program")
};

struct KIVForLint
{
    Q_GADGET
    QML_FOREIGN(KIV)
    QML_NAMED_ELEMENT(KIV)
    QML_UNCREATABLE("made by the program")
};

struct TCASTrafficModelForLint
{
    Q_GADGET
    QML_FOREIGN(TCASTrafficModel)
    QML_NAMED_ELEMENT(TCASTrafficModel)
    QML_UNCREATABLE("made by the program")
};

struct ServerListModelForLint
{
    Q_GADGET
    QML_FOREIGN(ServerListModel)
    QML_NAMED_ELEMENT(ServerListModel)
    QML_UNCREATABLE("made by the program")
};

// The struct cannot be called User, as the included class has that name. QML_NAMED_ELEMENT hides
// the suffix from QML, where a plain QML_ELEMENT would publish UserForLint.
struct UserForLint
{
    Q_GADGET
    QML_FOREIGN(User)
    QML_NAMED_ELEMENT(User)
    QML_UNCREATABLE("made by the program")
};

struct RatingForLint
{
    Q_GADGET
    QML_FOREIGN(Rating)
    QML_NAMED_ELEMENT(Rating)
    QML_UNCREATABLE("made by the program")
};

struct StaffPositionForLint
{
    Q_GADGET
    QML_FOREIGN(StaffPosition)
    QML_NAMED_ELEMENT(StaffPosition)
    QML_UNCREATABLE("made by the program")
};

struct SoftwareVersionForLint
{
    Q_GADGET
    QML_FOREIGN(SoftwareVersion)
    QML_NAMED_ELEMENT(SoftwareVersion)
    QML_UNCREATABLE("made by the program")
};
