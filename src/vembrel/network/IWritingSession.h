#pragma once
// What the session's packet writer reads of the session and where it hands a finished line: who
// the pilot is, the simulator's code, what the last login gave, and the session's connection. The
// session implements it privately and hands it to its writer alone.

#include <cstdint>
#include <string>

struct SessionCredentials;

class IWritingSession
{
public:
    // Who the pilot is: field 0 of every line, and the login lines' credentials and options.
    virtual std::string GetCallsign() const = 0;
    virtual SessionCredentials GetCredentials() const = 0;
    // The simulator code the simulator side set at start-up.
    virtual int SimType() const = 0;
    // What the server's login answer gave: the rating every pilot position carries, and the
    // pilot's public address the client information names.
    virtual int32_t Rating() const = 0;
    virtual std::string PublicIP() const = 0;

    // Sends one line; the line end is added here.
    virtual void SendFSDMessage(const std::string& line) = 0;

protected:
    ~IWritingSession() = default;
};
