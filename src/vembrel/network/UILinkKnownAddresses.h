#pragma once
// The addresses from which the right key has come on the UI link. Its owner, the plugin core,
// keeps them while the plugin is loaded, so that a disable and enable, which make a new UI link
// server and gate, do not forget where the pilot's user interface lives. Any thread.

#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <string>

class UILinkKnownAddresses
{
public:
    // Only those who know the key add to it; still bounded: the longest known goes first.
    static constexpr size_t kMaxAddresses = 256;

    void Add(const std::string& address);
    bool Contains(const std::string& address) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_addresses;
    std::deque<std::string> m_order;  // oldest first
};
