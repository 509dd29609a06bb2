#pragma once
// What the user interfaces asked of voice for the network session: the credentials, the voice
// server and the voice mode. The UI link serves before voice exists (and while it is replaced),
// so these requests are kept and given to the voice manager that comes next. Voice follows the
// session: the voice server is joined only while the network login holds, so nobody is heard or
// heard from while the pilot is offline. One lock covers the requests and the publishing of the
// manager (`sVoiceManager`): a request is either forwarded to the manager or kept for the next
// one, never lost between the two.

#include "vembrel/core/IVoiceManager.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

class VoiceRequests
{
public:
    void SetCredentials(const std::string& vid, const std::string& password, const std::string& callsign);
    // Keeps the voice server; voice joins it once the network login has succeeded.
    void Connect(const std::string& server);
    void Disconnect();  // also forgets the server
    // The network login succeeded: voice joins the kept server.
    void SessionOnline();
    // The network session ended or failed: voice leaves its server (which stays kept).
    void SessionEnded();
    void SetUseVoice(int mode);
    // The kept voice mode, or the manager's own start value when none was asked for.
    int UseVoice() const;

    // Gives `voice` every kept request, then makes it the current manager.
    void Publish(IVoiceManager* voice);
    // The current manager becomes null; the kept requests stay.
    void Withdraw();
    // The voice manager in use (`sVoiceManager`), or null; any thread.
    IVoiceManager* Current() const { return m_voice.load(); }
    // Forgets every request (the network session they were made for has ended).
    void Clear();

private:
    struct Credentials
    {
        std::string vid, password, callsign;
    };

    mutable std::mutex m_mutex;
    std::optional<Credentials> m_credentials;
    std::string m_server;   // empty: voice is not asked to connect
    bool m_online = false;  // the network login holds
    std::optional<int> m_useVoice;
    std::atomic<IVoiceManager*> m_voice{nullptr};
};
