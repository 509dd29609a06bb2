// The test network server as a program: listens, logs in clients, prints every line it
// receives, and sends every line typed on standard input to the newest client.
//   network_server [--port N] [--bind 127.0.0.1] [--wrong-proof] [--no-challenge]
// With --world FILE it plays that demo world to every client that logs in instead, until
// SIGINT or SIGTERM; --message-after SECONDS sets when the world's private messages arrive, and
// --ts2-server ADDRESS names the TeamSpeak 2 server of the world's stations' voice channels.
#include "DemoWorldPlayer.h"
#include "TestNetworkServer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace
{
int WaitForSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    int sig = 0;
    sigwait(&set, &sig);
    return sig;
}
}

int main(int argc, char** argv)
{
    TestNetworkServer::Options options;
    options.port = 6809;
    options.echoToStdout = true;
    bool wrongProof = false, noChallenge = false;
    std::string worldFile;
    std::optional<double> messageAfter;
    std::optional<std::string> ts2Server;
    try
    {
        for (int i = 1; i < argc; ++i)
        {
            std::string a = argv[i];
            if (a == "--port" && i + 1 < argc)
                options.port = static_cast<uint16_t>(std::stoi(argv[++i]));
            else if (a == "--bind" && i + 1 < argc)
                options.bindAddress = argv[++i];
            else if (a == "--wrong-proof")
                wrongProof = true;
            else if (a == "--no-challenge")
                noChallenge = true;
            else if (a == "--world" && i + 1 < argc)
                worldFile = argv[++i];
            else if (a == "--message-after" && i + 1 < argc)
                messageAfter = std::stod(argv[++i]);
            else if (a == "--ts2-server" && i + 1 < argc)
                ts2Server = argv[++i];
            else
                throw std::invalid_argument(a);
        }
    }
    catch (const std::exception&)
    {
        std::fprintf(stderr,
                     "usage: %s [--port N] [--bind ADDR] [--wrong-proof] [--no-challenge] [--world FILE "
                     "[--message-after SECONDS] [--ts2-server ADDRESS]]\n",
                     argv[0]);
        return 2;
    }
    try
    {
        std::unique_ptr<DemoWorldPlayer> player;
        TestNetworkServer server(options);
        server.SetWrongProof(wrongProof);
        server.SetAnswerChallenges(!noChallenge);
        if (!worldFile.empty())
        {
            // Blocked before any thread starts, so that only WaitForSignal takes them.
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGINT);
            sigaddset(&set, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
            DemoWorldPlayer::Timings timings;
            timings.messageAfterSeconds = messageAfter;
            timings.ts2Server = ts2Server;
            player = std::make_unique<DemoWorldPlayer>(server, DemoWorld::Load(worldFile), timings);
        }
        server.Start();
        std::printf("* listening on %s:%u\n", options.bindAddress.c_str(), server.Port());
        std::fflush(stdout);
        if (player)
        {
            player->Start();
            const int sig = WaitForSignal();
            std::printf("* %s: stopping\n", strsignal(sig));
            player->Stop();
        }
        else
        {
            std::string line;
            while (std::getline(std::cin, line))
                server.Send(line);
        }
        server.Stop();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "network_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
