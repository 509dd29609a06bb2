/*
 * Passes each call of the interface straight on to a VoiceManager held by value, with arguments
 * and results unchanged. The wrapper adds no state, lock or check of its own, so the order of
 * calls and the threads they may come from are whatever VoiceManager asks for. Code that holds the
 * concrete type can also reach the manager itself.
 */
#pragma once
// The voice facade behind an interface of the caller's choosing: VoiceManagerAs<IVoiceManager>
// is what the plugin core holds, without voice depending on the core's headers.

#include <memory>

#include "vembrel/audio/VoiceManager.h"

// Interface must be default-constructible and declare each overridden method virtual with the same
// parameters and constness: a mismatch fails to compile once the template is instantiated. A
// further pure virtual method there leaves this class abstract.
template <typename Interface>
class VoiceManagerAs : public Interface
{
public:
    VoiceManagerAs() = default;
    // A null resolver reaches VoiceManager as it is; nothing is substituted here.
    explicit VoiceManagerAs(const VoiceSettings& settings, std::shared_ptr<VoiceResolver> resolver = nullptr)
        : m_voice(settings, std::move(resolver))
    {
    }

    void initialize(const std::string& input, const std::string& output, const std::string& pttKey, bool effects,
                    int volume1, int volume2) override
    {
        m_voice.initialize(input, output, pttKey, effects, volume1, volume2);
    }
    void shutdown() override { m_voice.shutdown(); }

    void setCredentials(const std::string& vid, const std::string& password, const std::string& callsign) override
    {
        m_voice.setCredentials(vid, password, callsign);
    }
    void connect(const std::string& server) override { m_voice.connect(server); }
    void disconnect() override { m_voice.disconnect(); }
    void setTS2(uint16_t index, const std::string& server, const std::string& channel) override
    {
        m_voice.setTS2(index, server, channel);
    }

    bool isConnected() override { return m_voice.isConnected(); }
    bool isTransmittingVoice() override { return m_voice.isTransmittingVoice(); }
    std::vector<bool> isReceivingVoice() override { return m_voice.isReceivingVoice(); }
    std::map<uint8_t, std::vector<std::string>> emittingStations() override { return m_voice.emittingStations(); }

    void setPosition(double latitude, double longitude, double altitude) override
    {
        m_voice.setPosition(latitude, longitude, altitude);
    }
    void setFrequency(uint16_t index, uint32_t kHz) override { m_voice.setFrequency(index, kHz); }
    void setTXRadio(uint16_t index) override { m_voice.setTXRadio(index); }
    void setRXRadio(uint16_t index, bool on) override { m_voice.setRXRadio(index, on); }
    void setVolume(uint16_t index, int volume) override { m_voice.setVolume(index, volume); }

    void setAudioInput(const std::string& id) override { m_voice.setAudioInput(id); }
    void setAudioOutput(const std::string& id) override { m_voice.setAudioOutput(id); }
    AudioDeviceList listDevices() override { return m_voice.listDevices(); }
    void setEffects(bool on) override { m_voice.setEffects(on); }
    bool effects() override { return m_voice.effects(); }
    void setPttKey(const std::string& key) override { m_voice.setPttKey(key); }
    // The answer is taken by value and moved on; the returned KeyCapture belongs to the caller.
    std::unique_ptr<KeyCapture> captureNextKey(unsigned long seconds, KeyCapture::Answer answer) override
    {
        return m_voice.captureNextKey(seconds, std::move(answer));
    }
    void setAudioLocalTest(bool on) override { m_voice.setAudioLocalTest(on); }
    bool audioLocalTest() override { return m_voice.audioLocalTest(); }
    void setUseVoice(int mode) override { m_voice.setUseVoice(mode); }
    int useVoice() override { return m_voice.useVoice(); }

    // Not an override, so out of reach through Interface. The reference is good only while this
    // wrapper lives.
    VoiceManager& voice() { return m_voice; }

private:
    // Destroyed before the Interface base; the wrapper itself calls no shutdown() on the way out.
    VoiceManager m_voice;
};
