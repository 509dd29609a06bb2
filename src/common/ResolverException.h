#pragma once
// Raised by getUDPEndpoint when a host and port give no IPv4 UDP endpoint.

#include <exception>
#include <string>

class ResolverException : public std::exception
{
public:
    // what() is "Unable to resolve address for <host>:<port>".
    ResolverException(const std::string& host, const std::string& port);
    ~ResolverException() override = default;
    const char* what() const noexcept override;

private:
    std::string m_message;
};
