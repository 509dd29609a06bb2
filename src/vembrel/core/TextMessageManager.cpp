/*
 * Calls the registered listeners in name order, with one mutex serialising registration, removal
 * and delivery.
 */
#include "vembrel/core/TextMessageManager.h"

void TextMessageManager::AddListener(const std::string& name, ITextMessageListener* listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.emplace(name, listener);
}

void TextMessageManager::DeleteListener(const std::string& name)
{
    // Waits out a delivery in progress, so after return no call arrives under this name; the
    // listener itself is not deleted.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.erase(name);
}

void TextMessageManager::ForEachListener(const std::function<void(ITextMessageListener*)>& action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [name, listener] : m_listeners)
        action(listener);
}

void TextMessageManager::DisplaySimMessage(const std::string& text, const std::string& colour)
{
    // Listeners get references to these copies, so changing the caller's strings mid-delivery does
    // not affect them.
    const std::string textCopy = text;
    const std::string colourCopy = colour;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [name, listener] : m_listeners)
        listener->DisplaySimMessage(textCopy, colourCopy);
}
