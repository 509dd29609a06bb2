// Runs the TeamSpeak 2 test server by hand: ts2_server [address] [port]
// It lists the channels LOBBY, EDDF_TWR and EDDM_APP and plays every voice packet back.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "TS2TestServer.h"

int main(int argc, char** argv)
{
    TS2TestServer::Options options;
    options.echoVoice = true;
    if (argc > 1)
        options.address = argv[1];
    if (argc > 2)
        options.port = static_cast<uint16_t>(std::atoi(argv[2]));
    TS2TestServer server(options);
    std::printf("TeamSpeak 2 test server on %s:%u\n", options.address.c_str(), options.port);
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
