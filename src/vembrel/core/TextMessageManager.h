#pragma once
// Fans text lines for the pilot out to every registered display, on the producer's thread.
// The lock is held while listeners run: a listener must not call back into the manager.

#include "vembrel/core/ITextMessageListener.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

class TextMessageManager
{
public:
    // A name already registered keeps its first listener.
    void AddListener(const std::string& name, ITextMessageListener* listener);
    void DeleteListener(const std::string& name);
    void ForEachListener(const std::function<void(ITextMessageListener*)>& action);
    void DisplaySimMessage(const std::string& text, const std::string& colour);

private:
    std::map<std::string, ITextMessageListener*> m_listeners;
    std::mutex m_mutex;
};
