#pragma once
// How voice turns its servers' names into addresses without holding anything up: a lookup is
// started and answered later, so a slow name server stalls no thread that others wait on. The
// transports are handed one at construction; tests hand in one that answers when they say so.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio.hpp>

class VoiceResolver
{
public:
    // The first IPv4 endpoint of host and port, or none when the lookup gives none.
    using Answer = std::function<void(std::optional<asio::ip::udp::endpoint>)>;

    virtual ~VoiceResolver() = default;

    // Starts looking up host and port and returns at once. answer is called at most once, later
    // (never inside resolve), on any thread; it takes the voice lock itself, so a resolver calls it
    // with no lock of its own held that voice could be waiting for.
    virtual void resolve(const std::string& host, const std::string& port, Answer answer) = 0;
};

// The system's resolver run by asio: the lookup runs on asio's own resolver thread and the answer
// on the thread that runs io.
std::shared_ptr<VoiceResolver> MakeSystemVoiceResolver(asio::io_context& io);
