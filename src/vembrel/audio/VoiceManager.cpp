/*
 * Passes the plugin's voice operations to one Audio hub and keeps the table of two transceivers
 * that the hub is told about. The constructor builds both, initialize registers the radios and
 * starts the hub, and shutdown or the destructor stops it. Position and frequency changes are
 * written to the table under m_transceiverMutex and handed on whole through announceTransceivers.
 * Settings such as volume and effects go straight to the hub without that lock, while the voice
 * mode is only stored here.
 */
#include "vembrel/audio/VoiceManager.h"

#include <mutex>
#include <random>
#include <vector>

#include "common/LogUtility.h"
#include "vembrel/audio/Audio.h"
#include "vembrel/audio/RadioStack.h"

namespace
{
// A hub whose stop gave up is still used by the thread that hangs in the sound library: it is kept
// for the rest of the process (the library stays loaded once voice has run).
void KeepAbandoned(std::unique_ptr<Audio> hub)
{
    static std::mutex mutex;
    // The vector is allocated and never deleted, so static destruction at exit does not destroy
    // the hubs under a thread that still uses them.
    static auto* const abandoned = new std::vector<std::unique_ptr<Audio>>();
    std::lock_guard<std::mutex> lock(mutex);
    abandoned->push_back(std::move(hub));
}

// A carrier offset in [-5, 5) ppm from the minimal-standard generator.
float DrawPpm(std::minstd_rand0& generator)
{
    // The generator yields 1 to 2147483646, hence the subtraction: a draw of 1 gives unit 0 and -5
    // ppm, and 1073741824 gives unit 0.5 and 0 ppm.
    const double unit = static_cast<double>(generator() - 1) / 2147483646.0;  // [0, 1)
    return static_cast<float>(-5.0 + 10.0 * unit);
}
}  // namespace

VoiceManager::VoiceManager() : VoiceManager(VoiceSettings{}) {}

VoiceManager::VoiceManager(const VoiceSettings& settings, std::shared_ptr<VoiceResolver> resolver)
    : m_audio(std::make_unique<Audio>(settings, std::move(resolver)))
{
    std::random_device device("default");
    uint32_t seed = device() % 2147483647u;
    // The remainder can be 0, a state a purely multiplicative generator could never leave, so 1
    // takes its place.
    std::minstd_rand0 generator(seed == 0 ? 1 : seed);
    // Each id equals its position in the table. The table keeps these two entries for good, which
    // initialize and setFrequency rely on when they index it.
    for (uint16_t id = 0; id < 2; ++id)
    {
        AudioTransceiver transceiver;
        transceiver.id = id;
        transceiver.power = 43.0;
        transceiver.ppm = DrawPpm(generator);
        m_transceivers.push_back(transceiver);
    }
}

VoiceManager::~VoiceManager()
{
    // The stop must come first, since abandoned() is asked about its outcome. An abandoned hub is
    // moved away, which leaves m_audio null and the reset below without effect; otherwise the
    // reset destroys the hub here.
    m_audio->stop();
    if (m_audio->abandoned())
        KeepAbandoned(std::move(m_audio));
    m_audio.reset();
}

void VoiceManager::initialize(const std::string& input, const std::string& output, const std::string& pttKey,
                              bool effects, double volume1, double volume2)
{
    sLog->Info("Initializing Voice Manager ...");
    m_audio->setDefaultDevices(input, output);
    m_audio->setPttKey(pttKey);
    // Volumes arrive as percentages and the hub takes fractions, so 80 becomes 0.8. The flag
    // before it is the initial receive state, on for the first radio and off for the second.
    m_audio->registerRadio(m_transceivers[0].id, "VHF1", true, volume1 / 100.0);
    m_audio->registerRadio(m_transceivers[1].id, "VHF2", false, volume2 / 100.0);
    m_audio->setEffects(effects);
    // Started last, once the devices, key, radios and effects are set.
    m_audio->start();
}

void VoiceManager::shutdown()
{
    sLog->Info("Shutting down Voice Manager ...");
    m_audio->stop();
}

void VoiceManager::setCredentials(const std::string& vid, const std::string& password, const std::string& callsign)
{
    m_audio->setCredentials(vid, password, callsign);
}

void VoiceManager::connect(const std::string& server) { m_audio->connect(server); }

void VoiceManager::disconnect() { m_audio->disconnect(); }

void VoiceManager::setTS2(uint16_t index, const std::string& server, const std::string& channel)
{
    m_audio->setAudioChannel(index, server, channel);
}

bool VoiceManager::isConnected() { return m_audio->isConnectedTS2(); }

bool VoiceManager::isTransmittingVoice() { return m_audio->isTransmitting(); }

std::vector<bool> VoiceManager::isReceivingVoice() { return m_audio->isReceiving(); }

std::map<uint8_t, std::vector<std::string>> VoiceManager::emittingStations() { return m_audio->emittingStations(); }

void VoiceManager::announceTransceivers()
{
    // Called with m_transceiverMutex held: the table is handed on as one consistent copy.
    m_audio->setTransceivers(m_transceivers);
}

void VoiceManager::setPosition(double latitude, double longitude, double altitude)
{
    // Held through the announcement as well as the change, so two threads cannot announce their
    // tables in the opposite order to their updates.
    std::lock_guard lock(m_transceiverMutex);
    for (auto& t : m_transceivers)
    {
        t.latitude = latitude;
        t.longitude = longitude;
        t.altitude = altitude;
    }
    announceTransceivers();
}

void VoiceManager::setFrequency(uint16_t index, uint32_t kHz)
{
    // An index past the table is dropped silently, with nothing announced.
    if (index >= 2)
        return;
    std::lock_guard lock(m_transceiverMutex);
    m_transceivers[index].frequency = kHz;
    announceTransceivers();
}

void VoiceManager::setTXRadio(uint16_t index) { m_audio->setTXRadio(index); }

void VoiceManager::setRXRadio(uint16_t index, bool on)
{
    // The hub is switched before the lock is taken. The table itself does not change here, but it
    // is announced again after the switch.
    m_audio->setRXRadio(index, on);
    std::lock_guard lock(m_transceiverMutex);
    announceTransceivers();
}

void VoiceManager::setVolume(uint16_t index, int volume) { m_audio->setVolume(index, volume / 100.0); }

void VoiceManager::setAudioInput(const std::string& id)
{
    AudioDevice device;
    device.id = id;
    device.input = true;
    m_audio->radioStack().setInputDevice(device);
}

void VoiceManager::setAudioOutput(const std::string& id)
{
    AudioDevice device;
    device.id = id;
    device.output = true;
    m_audio->radioStack().setOutputDevice(device);
}

AudioDeviceList VoiceManager::listDevices()
{
    AudioDeviceList devices = m_audio->listAudioDevices();
    const std::string input = m_audio->radioStack().inputDevice().id;
    const std::string output = m_audio->radioStack().outputDevice().id;
    // A device may serve both directions and is marked when either selection matches. An empty
    // selected id matches nothing, so no device is marked for that direction.
    for (auto& device : devices)
        device->selected = (device->input && !input.empty() && device->id == input) ||
                           (device->output && !output.empty() && device->id == output);
    return devices;
}

void VoiceManager::setEffects(bool on) { m_audio->setEffects(on); }

bool VoiceManager::effects() { return m_audio->effects(); }

void VoiceManager::setPttKey(const std::string& key) { m_audio->setPttKey(key); }

std::unique_ptr<KeyCapture> VoiceManager::captureNextKey(unsigned long seconds, KeyCapture::Answer answer)
{
    return m_audio->captureNextKey(std::chrono::seconds(seconds), std::move(answer));
}

void VoiceManager::setAudioLocalTest(bool on) { m_audio->setAudioLocalTest(on); }

bool VoiceManager::audioLocalTest() { return m_audio->audioLocalTest(); }

void VoiceManager::setUseVoice(int mode) { m_useVoice = mode; }

int VoiceManager::useVoice() { return m_useVoice; }

std::vector<AudioTransceiver> VoiceManager::transceivers()
{
    // The copy is made under the lock, so the caller gets both entries from the same moment and
    // may keep them while other threads go on changing the table.
    std::lock_guard lock(m_transceiverMutex);
    return m_transceivers;
}
