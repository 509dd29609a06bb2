/*
 * Looks up a name through asio and answers with the first IPv4 endpoint among the results, passing
 * over IPv6 ones. The callback holds only the answer, so it does not touch the resolver object
 * when it runs.
 */
#include "vembrel/audio/transport/VoiceResolver.h"

namespace
{
class SystemVoiceResolver : public VoiceResolver
{
public:
    explicit SystemVoiceResolver(asio::io_context& io) : m_resolver(io) {}

    void resolve(const std::string& host, const std::string& port, Answer answer) override
    {
        m_resolver.async_resolve(
            host, port,
            [answer = std::move(answer)](const std::error_code& error, asio::ip::udp::resolver::results_type results) {
                if (!error)
                    for (const auto& entry : results)
                        if (entry.endpoint().address().is_v4())
                            return answer(entry.endpoint());
                // Reached on an error and also when the results hold no IPv4 address.
                answer(std::nullopt);
            });
    }

private:
    asio::ip::udp::resolver m_resolver;
};
}  // namespace

std::shared_ptr<VoiceResolver> MakeSystemVoiceResolver(asio::io_context& io)
{
    return std::make_shared<SystemVoiceResolver>(io);
}
