#pragma once
// Who logs in to the network and how, as the user interface sends it: one value, replaced whole,
// so that no line the session writes mixes an earlier set with a later one.

#include <string>

struct SessionCredentials
{
    std::string callsign;
    std::string vid;
    std::string password;
    std::string realName;
    std::string kivCode;  // the own aircraft's model string
    bool hideAdmSupRating = false;
    bool connectAsObserver = false;
    bool connectAsFollowMe = false;
    std::string serverIP;  // an IPv4 literal
    int serverPort = 0;

    // The login lines are sent only with all four of these.
    bool CanLogIn() const { return !callsign.empty() && !vid.empty() && !password.empty() && !realName.empty(); }
};
