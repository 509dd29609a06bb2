// Runs the voice test server by hand: voice_server [address] [port] [signing secret key, 128 hex]
// It accepts any login and plays every transmission back as station "ECHO".
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "VoiceTestServer.h"

int main(int argc, char** argv)
{
    VoiceTestServer::Options options;
    options.echoVoice = true;
    if (argc > 1)
        options.address = argv[1];
    if (argc > 2)
        options.port = static_cast<uint16_t>(std::atoi(argv[2]));
    if (argc > 3)
    {
        std::string hex = argv[3];
        options.signSecretKey.resize(crypto_sign_SECRETKEYBYTES);
        size_t length = 0;
        if (sodium_init() < 0 || sodium_hex2bin(options.signSecretKey.data(), options.signSecretKey.size(), hex.data(),
                                                hex.size(), nullptr, &length, nullptr) != 0 ||
            length != crypto_sign_SECRETKEYBYTES)
        {
            std::fprintf(stderr, "the signing key must be 128 hex characters\n");
            return 2;
        }
    }
    VoiceTestServer server(options);
    std::printf("voice server on %s:%u, signature key %s\n", server.address().c_str(), server.port(),
                server.signaturePublicKeyHex().c_str());
    std::fflush(stdout);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    int sig = 0;
    sigwait(&set, &sig);
    return 0;
}
