/*
 * Turns one UI link into a list of records that a test can search. When the link connects, the key
 * is sent; from then on each received buffer goes to the protocol's decoder, and the On_ handlers
 * turn messages into Received records. Add appends a record under the mutex and wakes a waiting
 * WaitFor. Records are never removed, so a number taken from Count before an action can be passed
 * to WaitFor as the place to start looking.
 */
#pragma once
// A user interface for tests: connects to the plugin's UI link, authenticates, and records the
// messages the tests look at.

#include "common/TCPBufferedConnection.h"
#include "common/TCPClient.h"
#include "protocol/UILinkDefaults.h"
#include "protocol/VembrelUIProtocol.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TestUiClient : public TCPBufferedConnection,
                     public VembrelUIProtocol,
                     public std::enable_shared_from_this<TestUiClient>
{
public:
    // For "auth" the text is the plugin's version or "refused". Only "error" records carry a
    // sender.
    struct Received
    {
        std::string kind;  // "error", "datum", "auth", "devices"
        uint16_t datum = 0;
        std::string text;  // error text, the datum's value, or the device ids (" in:<id>", " out:<id>")
        std::string sender;
    };

    TestUiClient() { SetConnection(this); }

    // The link closes when the last holder lets go (also when a test ends early).
    static std::shared_ptr<TestUiClient> Connect(const std::string& address, uint16_t port)
    {
        auto ui = std::make_shared<TestUiClient>();
        auto client = std::make_shared<TCPClient>(ui);
        ui->SetClient(client);
        client->ConnectTo(address, port);
        // This pointer has a count of its own. Its deleter deletes nothing but calls Close, while
        // the captured ui keeps the object alive until that call is done.
        return std::shared_ptr<TestUiClient>(ui.get(), [ui](TestUiClient*) { ui->Close(); });
    }

    // May run twice, once from a test and once from the deleter: the first run clears the client,
    // so the second finds nothing to disconnect.
    void Close()
    {
        if (auto client = GetClient())
        {
            if (client->GetState() != TCPClient::Disconnected)
                client->Disconnect();
        }
        SetClient(nullptr);
    }

    std::shared_ptr<ITCPConnection> Create() override { return std::make_shared<TestUiClient>(); }
    void OnStateChanged(ConnectionState) override {}
    void OnConnected() override { Send_CL_AUTHENTICATION(std::string(UILinkDefaults::AuthenticationKey)); }
    void OnDisconnected() override {}
    void OnError(const std::string&) override {}
    void OnBufferReceived(uint8_t* payload, uint32_t length) override { HandleBuffer(payload, length); }

    void On_SV_AUTHENTICATION_RESPONSE(bool accepted, const std::string& version, SimulatorType) override
    {
        // A refusal hides the version that came with it.
        Add({"auth", 0, accepted ? version : "refused", ""});
    }
    void On_SV_ERROR_MESSAGE(const std::string& message, const std::string& sender) override
    {
        Add({"error", 0, message, sender});
    }
    void On_SV_AUDIO_DEVICES(const AudioDeviceList& inputs, const AudioDeviceList& outputs) override
    {
        // Inputs come first and each id has a leading blank: input mic and output spk give "
        // in:mic out:spk".
        std::string ids;
        for (const auto& d : inputs)
            ids += " in:" + d->id;
        for (const auto& d : outputs)
            ids += " out:" + d->id;
        Add({"devices", 0, ids, ""});
    }
    void On_DATUM(uint16_t datum, const std::string& value) override
    {
        Add({"datum", datum, value, ""});
        // The base still gets the datum after it is recorded, so overriding the handler takes
        // nothing away from its own handling.
        VembrelUIProtocol::On_DATUM(datum, value);
    }

    // Waits for a received message that satisfies pred, looking from message number `from` on.
    bool WaitFor(const std::function<bool(const Received&)>& pred, std::chrono::milliseconds timeout,
                 Received* found = nullptr, size_t from = 0)
    {
        // pred runs with this mutex held, so it must not call Count, All or WaitFor on the same
        // object.
        std::unique_lock<std::mutex> lock(m_mutex);
        // One fixed deadline, so records that do not match cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;)
        {
            // Each wake scans again from the same start, so records that came before the call
            // count too. With from = 5 the first five are passed over.
            for (size_t i = from; i < m_received.size(); ++i)
            {
                const Received& r = m_received[i];
                if (pred(r))
                {
                    // Copied under the lock, because a later push_back may move the element r
                    // refers to.
                    if (found)
                        *found = r;
                    return true;
                }
            }
            if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout)
                return false;
        }
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received.size();
    }

    // Returns a copy, so the caller can walk it while new records arrive.
    std::vector<Received> All()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    void Add(Received r)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back(std::move(r));
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Received> m_received;
};
