// Runs the voice test server by hand:
//   voice_server [--bind ADDRESS] [--port N] [--key SIGNING_SECRET_KEY_128_HEX]
//                [--play WAV [--play-frequency MHZ] [--play-callsign CALLSIGN] [--play-every SECONDS]]
//                [--echo-level-of WAV]
// It accepts any login and plays every transmission back as station "ECHO" (with --echo-level-of as
// loud as the speech of that recording, whatever the level it came in at). With --play it also
// transmits the recording (16-bit PCM, mono, 8000 Hz) as that station on that frequency (118.700,
// EDDM_TWR, every 30 s) to a client that listens there. It prints its address and the public key
// the client must trust, then serves until SIGINT or SIGTERM.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "RecordingPlayer.h"
#include "StopSignals.h"
#include "VoiceTestServer.h"

namespace
{
double Number(const std::string& option, const std::string& text, double lowest, double highest)
{
    size_t used = 0;
    const double value = std::stod(text, &used);
    if (used != text.size() || !std::isfinite(value) || value < lowest || value > highest)
        throw std::invalid_argument(option + " takes a number from " + std::to_string(lowest) + " to " +
                                    std::to_string(highest));
    return value;
}

std::vector<uint8_t> SecretKey(const std::string& hex)
{
    std::vector<uint8_t> key(crypto_sign_SECRETKEYBYTES);
    size_t length = 0;
    if (sodium_init() < 0 ||
        sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
        length != crypto_sign_SECRETKEYBYTES)
        throw std::invalid_argument("the signing key must be 128 hex characters");
    return key;
}
}  // namespace

int main(int argc, char** argv)
{
    VoiceTestServer::Options options;
    options.echoVoice = true;
    std::string recording;
    RecordingPlayer::Options play;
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
                options.port = static_cast<uint16_t>(Number(a, v, 0, 65535));
            else if (a == "--key")
                options.signSecretKey = SecretKey(v);
            else if (a == "--play")
                recording = v;
            else if (a == "--play-frequency")
                play.frequencyKHz = static_cast<uint32_t>(std::lround(Number(a, v, 118.0, 136.975) * 1000));
            else if (a == "--play-callsign")
                play.callsign = v;
            else if (a == "--echo-level-of")
                options.echoLevel = RecordingPlayer::SpeechLevelOfWav(v);
            else if (a == "--play-every")
                play.every = std::chrono::milliseconds(std::lround(Number(a, v, 1, 99999) * 1000));
            else
                throw std::invalid_argument("unknown option " + a);
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(
            stderr,
            "voice_server: %s\nusage: %s [--bind ADDRESS] [--port N] [--key HEX] [--play WAV "
            "[--play-frequency MHZ] [--play-callsign CALLSIGN] [--play-every SECONDS]] [--echo-level-of WAV]\n",
            e.what(), argv[0]);
        return 2;
    }

    const sigset_t stopSignals = BlockStopSignals();
    try
    {
        VoiceTestServer server(options);
        std::unique_ptr<RecordingPlayer> player;
        if (!recording.empty())
            player = std::make_unique<RecordingPlayer>(server, RecordingPlayer::LoadWav(recording), play);
        std::printf("voice server on %s:%u, signature key %s\n", server.address().c_str(), server.port(),
                    server.signaturePublicKeyHex().c_str());
        if (player)
            std::printf("playing %s as %s on %.3f every %.0f s\n", recording.c_str(), play.callsign.c_str(),
                        play.frequencyKHz / 1000.0, play.every.count() / 1000.0);
        std::fflush(stdout);
        AwaitStopSignal(stopSignals);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "voice_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
