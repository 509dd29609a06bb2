/*
 * Received bytes pass from OnBufferReceived to the inherited HandleBuffer, and decoded lines come
 * back through onLine to Record, which appends them to m_lines. Connection callbacks set flags
 * under the same mutex and signal the same condition variable, so a test thread can block in the
 * Wait methods until a state or line shows up. Start with Connect, then WaitConnected, then
 * Authenticate or other sends, and finish with Close.
 */
#pragma once
// A user interface for tests: connects to the plugin's UI link on 127.0.0.1 and records every
// message it receives as one text line ("DATUM DATUM_XPDR_CODE_A 7000",
// "SV_ACTIVE_FREQ_TEXT_MESSAGE text sender", ...).

#include "UILinkText.h"
#include "common/TCPBufferedConnection.h"
#include "common/TCPClient.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class UiTestClient : public TCPBufferedConnection, public UILinkTextProtocol
{
public:
    UiTestClient() : UILinkTextProtocol(Options{}) { SetConnection(this); }

    static std::shared_ptr<UiTestClient> Connect(uint16_t port)
    {
        auto ui = std::make_shared<UiTestClient>();
        // Captures a raw pointer because the callback is stored in the object itself: a shared_ptr
        // here would keep the client alive for good. It is set before ConnectTo so that no early
        // line is missed.
        ui->onLine = [raw = ui.get()](const std::string& line) { raw->Record(line); };
        ui->SetClient(std::make_shared<TCPClient>(ui));
        // Returns to the caller without waiting for the connection; WaitConnected does that.
        ui->GetClient()->ConnectTo("127.0.0.1", port);
        return ui;
    }

    std::shared_ptr<ITCPConnection> Create() override { return nullptr; }
    void OnStateChanged(ConnectionState) override {}
    void OnConnected() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connected = true;
        }
        m_changed.notify_all();
    }
    void OnDisconnected() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connected = false;
            // Stays set once the link has dropped, so WaitClosed also succeeds when the drop came
            // before the wait.
            m_closed = true;
        }
        m_changed.notify_all();
    }
    void OnError(const std::string&) override {}
    void OnBufferReceived(uint8_t* payload, uint32_t length) override { HandleBuffer(payload, length); }

    bool WaitConnected(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_connected; });
    }
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_closed; });
    }
    // Closes the connection and breaks the pair.
    void Close()
    {
        // The client is null after an earlier Close, hence the check.
        if (auto client = GetClient())
            client->Disconnect();
        SetClient(nullptr);
    }

    void Record(const std::string& line)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        }
        m_changed.notify_all();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    void ClearLines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }
    // Lines that start with the prefix.
    std::vector<std::string> LinesWith(const std::string& prefix)
    {
        std::vector<std::string> out;
        // Lines() returns a copy, so the mutex is not held while filtering.
        for (auto& l : Lines())
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
    // The predicate runs with m_mutex held, so it must not call Lines, LinesWith or ClearLines. It
    // sees everything recorded since the last ClearLines, so an old line can satisfy it at once;
    // on timeout the result is false.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return pred(m_lines); });
    }
    bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        return WaitFor(
            [&](const std::vector<std::string>& ls) {
                for (auto& l : ls)
                    if (l == line)
                        return true;
                return false;
            },
            timeout);
    }
    bool WaitForPrefix(const std::string& prefix, size_t count = 1,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        return WaitFor(
            [&](const std::vector<std::string>& ls) {
                size_t n = 0;
                for (auto& l : ls)
                    n += l.rfind(prefix, 0) == 0;
                return n >= count;
            },
            timeout);
    }
    // Sends CL_AUTHENTICATION and waits for the whole answer (16 messages when accepted).
    bool Authenticate(const std::string& key)
    {
        Send_CL_AUTHENTICATION(key);
        // A device list line left from an earlier login also matches, so call ClearLines before
        // authenticating again.
        return WaitForPrefix("SV_AUDIO_DEVICES");
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_connected = false;
    bool m_closed = false;
};
