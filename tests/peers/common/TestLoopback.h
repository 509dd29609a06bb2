#pragma once
// Loopback addresses and ports of a test's own, so that two test programs that run at once (as two
// suites on one machine do) never reach for the same one.

#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// An address for a test server on a port that its protocol fixes (TeamSpeak 2 on 8767). 127.0.x.x
// stays with the system's defaults; the middle bytes come from the process id, the last is the
// caller's, so that one process can hold several servers.
inline std::string ProcessLoopbackAddress(uint8_t host)
{
    const auto pid = static_cast<unsigned long>(::getpid());
    return "127." + std::to_string(1 + (pid >> 8) % 254) + "." + std::to_string(pid & 0xff) + "." +
           std::to_string(host);
}

// A TCP port of 127.0.0.1 free now, for a server started next to listen on. It is chosen below the
// kernel's ephemeral range: a port from that range (what binding port 0 gives) can be taken as the
// local port of any connection another test opens before the server binds it.
inline uint16_t FreeLoopbackPort()
{
    unsigned firstEphemeral = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> firstEphemeral;
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<unsigned> ports(10000, firstEphemeral - 1);
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(ports(pick)));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free)
            return ntohs(address.sin_port);
    }
    throw std::runtime_error("no free loopback port below the ephemeral range");
}
