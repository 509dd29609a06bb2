/*
 * Compares a connection's bytes, one by one, with the single frame that carries the key; Feed
 * records progress for good, while Judge looks ahead without changing it.
 */
#include "vembrel/network/UILinkKeyFrameWatch.h"

#include "common/Buffer.h"
#include "protocol/VembrelUIProtocol.h"

#include <algorithm>

std::vector<uint8_t> UILinkKeyFrameWatch::KeyFrame(const std::string& key)
{
    Buffer frame;
    frame.WriteUInt32(static_cast<uint32_t>(2 + 4 + key.size()));
    frame.WriteUInt16(VembrelUIProtocol::CL_AUTHENTICATION);
    frame.WriteString(key);
    return {frame.GetBuffer(), frame.GetBuffer() + frame.GetSize()};
}

UILinkKeyFrameWatch::UILinkKeyFrameWatch(const std::string& key)
{
    if (key.empty())
    {
        m_wrong = true;  // nothing anyone sends is right
        return;
    }
    m_frame = KeyFrame(key);
    // With an 8-byte key the length field holds 14, the frame is 18 bytes and the header 10.
    m_headerLength = m_frame.size() - key.size();
}

void UILinkKeyFrameWatch::Feed(const uint8_t* data, size_t length)
{
    // The first mismatch is final, and bytes after a complete frame are ignored.
    for (size_t i = 0; i < length && !m_wrong && m_matched < m_frame.size(); ++i)
    {
        if (data[i] != m_frame[m_matched])
            m_wrong = true;
        else
            ++m_matched;
    }
}

UILinkKeyFrameWatch::Progress UILinkKeyFrameWatch::Judge(const uint8_t* unread, size_t length) const
{
    if (m_wrong)
        return Progress::WrongBytes;
    // Counts on a copy, since the unread bytes may still be fed later and must not count twice.
    size_t matched = m_matched;
    for (size_t i = 0; i < length && matched < m_frame.size(); ++i, ++matched)
        if (unread[i] != m_frame[matched])
            return Progress::WrongBytes;
    if (matched == m_frame.size())
        return Progress::Complete;
    return matched > m_headerLength ? Progress::KeyBytes : Progress::Nothing;
}

size_t UILinkKeyFrameWatch::Outstanding() const { return m_wrong ? 0 : m_frame.size() - m_matched; }
