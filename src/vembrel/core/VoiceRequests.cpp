/*
 * Each setter stores its request under the lock and, if a manager is published, passes it on in
 * the same locked step; Publish replays the stored requests to a new one. Joining needs both a
 * stored server and the online flag, so whichever of Connect and SessionOnline comes second
 * triggers it. SessionEnded keeps the server for the next login, while Disconnect drops it.
 * Manager calls run with the non-recursive mutex held, so a manager must not call back into these
 * locking methods.
 */
#include "vembrel/core/VoiceRequests.h"

void VoiceRequests::SetCredentials(const std::string& vid, const std::string& password, const std::string& callsign)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_credentials = Credentials{vid, password, callsign};
    if (IVoiceManager* voice = m_voice.load())
        voice->setCredentials(vid, password, callsign);
}

void VoiceRequests::Connect(const std::string& server)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_server = server;
    if (IVoiceManager* voice = m_voice.load(); voice && m_online)
        voice->connect(server);
}

void VoiceRequests::SessionOnline()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_online = true;
    if (IVoiceManager* voice = m_voice.load(); voice && !m_server.empty())
        voice->connect(m_server);
}

void VoiceRequests::SessionEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A session that never came online made no join, so there is nothing to leave.
    if (!m_online)
        return;
    m_online = false;
    if (IVoiceManager* voice = m_voice.load())
        voice->disconnect();
}

void VoiceRequests::Disconnect()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_server.clear();
    if (IVoiceManager* voice = m_voice.load())
        voice->disconnect();
}

void VoiceRequests::SetUseVoice(int mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_useVoice = mode;
    if (IVoiceManager* voice = m_voice.load())
        voice->setUseVoice(mode);
}

int VoiceRequests::UseVoice() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_useVoice)
        return *m_useVoice;
    IVoiceManager* voice = m_voice.load();
    return voice ? voice->useVoice() : 0;
}

void VoiceRequests::Publish(IVoiceManager* voice)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (voice)
    {
        if (m_credentials)
            voice->setCredentials(m_credentials->vid, m_credentials->password, m_credentials->callsign);
        if (m_useVoice)
            voice->setUseVoice(*m_useVoice);
        if (m_online && !m_server.empty())
            voice->connect(m_server);
    }
    // Stored last, because Current() reads it without the lock and must not see a manager still
    // lacking its kept requests.
    m_voice = voice;
}

void VoiceRequests::Withdraw()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_voice = nullptr;
}

// Touches only the kept requests; the published manager is not told.
void VoiceRequests::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_credentials.reset();
    m_server.clear();
    m_useVoice.reset();
    m_online = false;
}
