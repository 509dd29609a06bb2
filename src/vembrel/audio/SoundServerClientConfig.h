#pragma once
// Voice's connections to the sound server without shared memory. When the server dies, the sound
// library's teardown of a connection that shared memory with it can wait for good: on a shared
// block that a capture element still holds (the library's lock held meanwhile, which the element
// needs to let go of it), or in the shared ring it was setting up as the server died; voice's loop
// thread waited with it, and voice never came back. Over the socket alone the teardown never
// waits, and voice's audio (8 kHz, mono) costs next to nothing there. The library reads its client
// configuration as each connection is made, from the file its environment names: while voice runs
// that is a file of voice's own, which takes in the configuration the library would otherwise
// read, and the environment is put back as it was when voice stops.

#include <filesystem>
#include <string>

class SoundServerClientConfig
{
public:
    SoundServerClientConfig() = default;
    ~SoundServerClientConfig() { giveBack(); }

    SoundServerClientConfig(const SoundServerClientConfig&) = delete;
    SoundServerClientConfig& operator=(const SoundServerClientConfig&) = delete;

    // Names voice's own configuration (as voice starts, before its first connection).
    void borrow();
    // Puts the environment back as it was, and removes the file.
    void giveBack();

private:
    bool m_borrowed = false;
    bool m_hadValue = false;
    std::string m_previous;
    std::filesystem::path m_file;
};
