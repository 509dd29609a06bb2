#pragma once
// A name for one part of the plugin core (`sSimulatorData`, `sATCList`, ...). The part itself is a
// member of the PluginCore; the name only reaches it there, so every part has the core's lifetime.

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
