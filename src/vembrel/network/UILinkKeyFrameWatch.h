#pragma once
// How far what a connection has sent so far goes towards the frame that carries the right key: a
// user interface sends that frame first, so its first bytes are always a prefix of it. Bytes that
// leave the frame prove the connection is no interface about to authenticate; a frame's header
// alone proves nothing either, since anyone who guesses the key's length can write it. Not
// thread-safe: its connection guards it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class UILinkKeyFrameWatch
{
public:
    enum class Progress
    {
        WrongBytes,  // a byte that the key's frame does not have there
        Nothing,     // no byte yet, or only the frame's header, which anyone can write
        KeyBytes,    // the header and some of the key, all right so far
        Complete,    // the whole frame with the right key
    };

    // An empty key: no frame is right.
    explicit UILinkKeyFrameWatch(const std::string& key = {});

    // Bytes the connection has handed on, in order.
    void Feed(const uint8_t* data, size_t length);
    // What the bytes fed so far, followed by `unread` (not yet handed on), amount to.
    Progress Judge(const uint8_t* unread = nullptr, size_t length = 0) const;
    // How many more bytes would decide the judgement.
    size_t Outstanding() const;

    // The frame a user interface sends to authenticate with `key`.
    static std::vector<uint8_t> KeyFrame(const std::string& key);

private:
    std::vector<uint8_t> m_frame;
    size_t m_headerLength = 0;  // length, message id and the key's length
    size_t m_matched = 0;
    bool m_wrong = false;
};
