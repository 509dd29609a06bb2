#pragma once
// A name for one part of the plugin core (`sSimulatorData`, `sATCList`, ...), for the simulator
// side's callbacks, which the host calls without a context. The part itself is a member of the
// PluginCore; the name only reaches it there (PluginCore::Get), so every part has the core's
// lifetime. The core's parts never use the names: their owner hands them what they work with.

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
