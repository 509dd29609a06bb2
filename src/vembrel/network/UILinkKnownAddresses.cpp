/*
 * Keeps a set for lookup and a queue for age, changed together under one lock.
 */
#include "vembrel/network/UILinkKnownAddresses.h"

void UILinkKnownAddresses::Add(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A repeated address keeps its old place in the queue.
    if (!m_addresses.insert(address).second)
        return;
    m_order.push_back(address);
    if (m_order.size() > kMaxAddresses)
    {
        m_addresses.erase(m_order.front());
        m_order.pop_front();
    }
}

bool UILinkKnownAddresses::Contains(const std::string& address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_addresses.count(address) > 0;
}
