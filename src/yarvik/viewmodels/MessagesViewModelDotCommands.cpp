// What the messages view model does with a command the pilot typed (see DotCommands.h).

#include <QFile>
#include <QTextStream>

#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/sound/SoundType.h"
#include "yarvik/viewmodels/AddKivTestAircraftViewModel.h"
#include "yarvik/viewmodels/DotCommands.h"
#include "yarvik/viewmodels/MessagesViewModel.h"

namespace
{
constexpr const char* HelpResource = ":/zarn/imports/Yarvik/data/Help.txt";
}

bool MessagesViewModel::parseDotCommand(const QString& text)
{
    // True for a refused command as well. The send methods need to tell refused from done, so they
    // call runDotCommand directly.
    return runDotCommand(text) != CommandOutcome::NotACommand;
}

MessagesViewModel::CommandOutcome MessagesViewModel::runDotCommand(const QString& text)
{
    // The parser sorts the text into one kind with its arguments, and the switch carries it out. A
    // case that breaks ends as Done; there is no default, so a kind added without a case would end
    // as Done too.
    const DotCommand command = DotCommands::parse(text);
    ExternalInterfaceNetworkClient* client = m_link;
    AddKivTestAircraftViewModel* testAircraft = m_testAircraft;
    using K = DotCommand::Kind;

    switch (command.kind)
    {
    case K::NotACommand: return CommandOutcome::NotACommand;
    case K::Invalid:
        // Names what was typed: a pilot who mistyped one of several commands sees which.
        emit alertRequested(QStringLiteral("Invalid command: %1").arg(text.section(QLatin1Char(' '), 0, 0)));
        // Refused makes the send methods return false, which leaves the typed text in the field.
        return CommandOutcome::Refused;
    // Counts as done, so the text is neither sent as a message nor kept for correction.
    case K::Ignored: break;
    case K::Squawk: client->Send_DATUM_XPDR_CODE_A(command.code); break;
    case K::Tune: client->Send_CL_RADIO_TUNE_FREQ(uint8_t(command.radio), command.kHz); break;
    // This changes the selected chat, also when the command was typed into another chat.
    case K::Chat: showMessagesPopUp(command.argument); break;
    case K::Atis: requestATIS(command.argument); break;
    case K::Metar: client->Send_CL_REQUEST_METAR(command.argument); break;
    case K::Taf: client->Send_CL_REQUEST_TAF(command.argument); break;
    case K::Wallop:
        client->Send_CL_WALLOP(command.text);
        // The pilot's own wallop is logged on the frequency, not in the wallop chat.
        appendActiveFrequencyMessageFormatted(ownCallsign(), QStringLiteral(" [WALLOP] ") + command.text,
                                              QStringLiteral("green"));
        break;
    case K::Broadcast:
        client->Send_CL_BROADCAST_MESSAGE(command.text);
        appendActiveFrequencyMessageFormatted(ownCallsign(), QStringLiteral(" [BROADCAST] ") + command.text,
                                              QStringLiteral("red"));
        emit playSoundRequested(SoundTypes::BROADCAST);
        break;
    case K::KillWithoutReason:
        emit alertRequested(QStringLiteral("Reason for killing not provided."));
        return CommandOutcome::Refused;
    case K::Kill: client->Send_CL_KILL(command.argument, command.text); break;
    case K::ShowTestAircraftPopup: emit showAddKivTestAircraftPopupRequested(); break;
    case K::AddTestAircraft:
        // Until a test aircraft is handed in, the command does nothing and still counts as done.
        if (!testAircraft)
            break;
        testAircraft->setKiv(command.argument);
        // Adding refreshes between setting the Kiv and spawning; the change and sync commands
        // below spawn without a refresh.
        testAircraft->refresh();
        testAircraft->spawnAircraft();
        break;
    case K::DeleteTestAircraft:
        // The callsign to delete comes from the test aircraft, so there is nothing to send without
        // one.
        if (testAircraft)
            client->Send_CL_REQUEST_DEL_TEST_AIRCRAFT(testAircraft->callsign());
        break;
    case K::ChangeTestAircraft:
        if (!testAircraft)
            break;
        testAircraft->setKiv(command.argument);
        testAircraft->spawnAircraft();
        break;
    case K::SyncTestAircraft:
        if (testAircraft)
            testAircraft->spawnAircraft();
        break;
    case K::Info: client->Send_CL_REQUEST_INFO(command.argument); break;
    case K::Position:
    {
        // Without the simulator mirror the position reads as 0, 0 at altitude 0, and the line is
        // still logged.
        const double latitude = m_simulatorData ? m_simulatorData->latitude() : 0.0;
        const double longitude = m_simulatorData ? m_simulatorData->longitude() : 0.0;
        const int altitude = m_simulatorData ? m_simulatorData->roundedAltitude() : 0;
        appendActiveFrequencyMessageFormatted(QStringLiteral("POSITION"),
                                              DotCommands::positionText(latitude, longitude, altitude),
                                              QStringLiteral("green"));
        break;
    }
    case K::Help: showHelp(); break;
    }
    return CommandOutcome::Done;
}

void MessagesViewModel::showHelp()
{
    QFile help(QString::fromLatin1(HelpResource));
    // When the resource can't be opened the command shows nothing and raises no alert.
    if (!help.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream lines(&help);
    // Each line of the text becomes a log line of its own, sent through the same signal as other
    // frequency lines so their order holds.
    while (!lines.atEnd())
        emit newActiveFrequencyMessage(lines.readLine(), QStringLiteral("white"));
}
