#pragma once
// The names of the plugin core's parts (`sSimulatorData`, `sATCList`, ...), for the simulator side's
// callbacks, which the host calls without a context. Each part is a member of the PluginCore and the
// name reaches it there (PluginCore::Get), so every part has the core's lifetime.
//
// Only the simulator side may name them: the core's parts work with what their owner hands them.
// A file of core/ or network/ that names a part does not compile, for the names are declared here
// alone and this header refuses to be read where TARVELIN_SIMULATOR_SIDE is not set (the plugin's
// targets set it, and the tests that act as the simulator side).

#ifndef TARVELIN_SIMULATOR_SIDE
#error "The core's part names are for the simulator side (src/vembrel/xpl) only"
#endif

#include "vembrel/core/ATCList.h"
#include "vembrel/core/IVoiceManager.h"
#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/PluginCore.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/core/Vembrel.h"
#include "vembrel/core/VoiceRequests.h"

template <class T>
class CorePart
{
public:
    using Getter = T* (*)();
    constexpr explicit CorePart(Getter getter) : m_getter(getter) {}

    T* get() const { return m_getter(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    operator T*() const { return get(); }

private:
    Getter m_getter;
};

// The record of the own aircraft.
inline constexpr CorePart<vembrel::SimulatorData> sSimulatorData{[] { return &PluginCore::Get().Simulator(); }};
// The ATC station list.
inline constexpr CorePart<ATCList> sATCList{[] { return &PluginCore::Get().Atc(); }};
// The text-message fan-out.
inline constexpr CorePart<TextMessageManager> sTextMessageManager{[] { return &PluginCore::Get().Text(); }};
// The voice requests, kept for the voice manager of the moment.
inline constexpr CorePart<VoiceRequests> sVoiceRequests{[] { return &PluginCore::Get().Voice(); }};
// The traffic manager.
inline constexpr CorePart<MultiPlayerManager> sMultiPlayerManager{[] { return &PluginCore::Get().Traffic(); }};
// The hub.
inline constexpr CorePart<Vembrel> sVembrel{[] { return &PluginCore::Get().Hub(); }};
// The voice manager the voice requests published; null outside Vembrel::Initialize and Vembrel::Shutdown.
inline constexpr CorePart<IVoiceManager> sVoiceManager{[] { return PluginCore::Get().Voice().Current(); }};
