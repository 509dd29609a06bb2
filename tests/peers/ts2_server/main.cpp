// Runs the TeamSpeak 2 test server by hand:
//   ts2_server [--bind ADDRESS] [--port N] [--channel NAME ...]
//              [--play WAV --play-channel NAME [--play-every SECONDS]] [--echo-level-of WAV]
// It lists the channels LOBBY, EDDF_TWR and EDDM_APP (or the ones given; names in capitals, as the
// client looks them up) on ADDRESS (127.0.0.1) port N (8767), and plays every transmission back to
// the client once it has ended. With --play it also transmits the recording (16-bit PCM, mono,
// 8000 Hz) into that channel every 30 s (or SECONDS) while the client is in it. With --echo-level-of
// the transmissions come back as loud as the speech of that recording, whatever their own level.
// It prints its address, then serves until SIGINT or SIGTERM.
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "RecordingPlayer.h"
#include "StopSignals.h"
#include "TS2RecordingPlayer.h"
#include "TS2TestServer.h"

int main(int argc, char** argv)
{
    TS2TestServer::Options options;
    options.echoVoice = true;
    std::vector<std::pair<uint32_t, std::string>> channels;
    std::string recording;
    TS2RecordingPlayer::Options play;
    play.channel.clear();
    try
    {
        for (int i = 1; i < argc; ++i)
        {
            const std::string a = argv[i];
            if (i + 1 >= argc)
                throw std::invalid_argument(a + " needs a value or is unknown");
            const std::string v = argv[++i];
            if (a == "--bind")
                options.address = v;
            else if (a == "--port")
                options.port = static_cast<uint16_t>(std::stoi(v));
            else if (a == "--channel")
                channels.emplace_back(static_cast<uint32_t>(channels.size() + 1), v);
            else if (a == "--play")
                recording = v;
            else if (a == "--echo-level-of")
                options.echoLevel = RecordingPlayer::SpeechLevelOfWav(v);
            else if (a == "--play-channel")
                play.channel = v;
            else if (a == "--play-every")
            {
                const double seconds = std::stod(v);
                if (!std::isfinite(seconds) || seconds < 1 || seconds > 99999)
                    throw std::invalid_argument("--play-every takes a number from 1 to 99999");
                play.every = std::chrono::milliseconds(std::lround(seconds * 1000));
            }
            else
                throw std::invalid_argument("unknown option " + a);
        }
        if (!recording.empty() && play.channel.empty())
            throw std::invalid_argument("--play needs --play-channel");
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr,
                     "ts2_server: %s\nusage: %s [--bind ADDRESS] [--port N] [--channel NAME ...] [--play WAV "
                     "--play-channel NAME [--play-every SECONDS]] [--echo-level-of WAV]\n",
                     e.what(), argv[0]);
        return 2;
    }
    if (!channels.empty())
        options.channels = channels;

    const sigset_t stopSignals = BlockStopSignals();
    try
    {
        TS2TestServer server(options);
        std::unique_ptr<TS2RecordingPlayer> player;
        if (!recording.empty())
            player = std::make_unique<TS2RecordingPlayer>(server, RecordingPlayer::LoadWav(recording), play);
        std::printf("TeamSpeak 2 test server on %s:%u\n", options.address.c_str(), options.port);
        if (player)
            std::printf("playing %s in channel %s every %.0f s\n", recording.c_str(), play.channel.c_str(),
                        play.every.count() / 1000.0);
        std::fflush(stdout);
        AwaitStopSignal(stopSignals);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "ts2_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
