// The test network server as a program: listens, logs in clients, prints every line it
// receives, and sends every line typed on standard input to the newest client.
//   network_server [--port N] [--bind 127.0.0.1] [--wrong-proof] [--no-challenge]
#include "TestNetworkServer.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    TestNetworkServer::Options options;
    options.port = 6809;
    options.echoToStdout = true;
    bool wrongProof = false, noChallenge = false;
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
        else
        {
            std::fprintf(stderr, "usage: %s [--port N] [--bind ADDR] [--wrong-proof] [--no-challenge]\n", argv[0]);
            return 2;
        }
    }
    try
    {
        TestNetworkServer server(options);
        server.SetWrongProof(wrongProof);
        server.SetAnswerChallenges(!noChallenge);
        server.Start();
        std::printf("* listening on %s:%u\n", options.bindAddress.c_str(), server.Port());
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line))
            server.Send(line);
        server.Stop();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "network_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
