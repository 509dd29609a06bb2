#pragma once
// What the plugin core uses of voice. Radios are indices from 0 (COM1) to 1 (COM2). Every
// operation may be called from several threads at once.

#include "common/KeyCapture.h"
#include "protocol/AudioDevice.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IVoiceManager
{
public:
    virtual ~IVoiceManager() = default;

    virtual void initialize(const std::string& input, const std::string& output, const std::string& pttKey,
                            bool effects, int volume1, int volume2) = 0;
    virtual void shutdown() = 0;

    virtual void setCredentials(const std::string& vid, const std::string& password, const std::string& callsign) = 0;
    virtual void connect(const std::string& server) = 0;
    virtual void disconnect() = 0;
    virtual void setTS2(uint16_t index, const std::string& server, const std::string& channel) = 0;

    virtual bool isConnected() = 0;
    virtual bool isTransmittingVoice() = 0;
    virtual std::vector<bool> isReceivingVoice() = 0;
    virtual std::map<uint8_t, std::vector<std::string>> emittingStations() = 0;

    virtual void setPosition(double latitude, double longitude, double altitude) = 0;
    virtual void setFrequency(uint16_t index, uint32_t kHz) = 0;
    virtual void setTXRadio(uint16_t index) = 0;
    virtual void setRXRadio(uint16_t index, bool on) = 0;
    virtual void setVolume(uint16_t index, int volume) = 0;

    virtual void setAudioInput(const std::string& id) = 0;
    virtual void setAudioOutput(const std::string& id) = 0;
    virtual AudioDeviceList listDevices() = 0;
    virtual void setEffects(bool on) = 0;
    virtual bool effects() = 0;
    virtual void setPttKey(const std::string& key) = 0;
    // Answers once, on voice's own thread, with the key the pilot holds or presses next within
    // `seconds` (its keycode as text), or empty when none comes or voice stops; when the keyboard
    // cannot be watched, empty at once, on the caller's thread before this returns. Dropping the
    // capture ends the wait: no answer runs after that.
    virtual std::unique_ptr<KeyCapture> captureNextKey(unsigned long seconds, KeyCapture::Answer answer) = 0;
    virtual void setAudioLocalTest(bool on) = 0;
    virtual bool audioLocalTest() = 0;
    virtual void setUseVoice(int mode) = 0;
    virtual int useVoice() = 0;
};
