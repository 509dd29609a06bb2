#include "vembrel/core/VoiceRequests.h"

namespace
{
VoiceRequests gVoiceRequests;
}

VoiceRequests* sVoiceRequests = &gVoiceRequests;

void VoiceRequests::SetCredentials(const std::string& vid, const std::string& password, const std::string& callsign)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_credentials = Credentials{vid, password, callsign};
    if (IVoiceManager* voice = sVoiceManager)
        voice->setCredentials(vid, password, callsign);
}

void VoiceRequests::Connect(const std::string& server)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_server = server;
    if (IVoiceManager* voice = sVoiceManager)
        voice->connect(server);
}

void VoiceRequests::Disconnect()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_server.clear();
    if (IVoiceManager* voice = sVoiceManager)
        voice->disconnect();
}

void VoiceRequests::SetUseVoice(int mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_useVoice = mode;
    if (IVoiceManager* voice = sVoiceManager)
        voice->setUseVoice(mode);
}

int VoiceRequests::UseVoice() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_useVoice)
        return *m_useVoice;
    IVoiceManager* voice = sVoiceManager;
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
        if (!m_server.empty())
            voice->connect(m_server);
    }
    sVoiceManager = voice;
}

void VoiceRequests::Withdraw()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    sVoiceManager = nullptr;
}

void VoiceRequests::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_credentials.reset();
    m_server.clear();
    m_useVoice.reset();
}
