// The own voice protocol's datagram handling, before and after the key exchange. The first input
// byte picks the stage: bit 0 runs the whole key exchange with a server of this harness first (so
// the protocol holds session keys and is connected); bit 1 (after the exchange) seals each record
// with the session key, so that its bytes reach the message decoders behind the decryption. The
// rest of the input is records (see Records): raw datagrams, or a type selector and a plaintext.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <asio.hpp>
#include <sodium.h>

#include "FuzzVoiceHost.h"
#include "vembrel/audio/transport/MsgPackReader.h"
#include "vembrel/audio/transport/MsgPackWriter.h"
#include "vembrel/audio/transport/ZARNAudioProtocol.h"

namespace
{
using Protocol = Deliverable<ZARNAudioProtocol>;
using Bytes = std::vector<uint8_t>;

// The server's long-lived keys, made once per process.
struct ServerKeys
{
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> signPublic{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> signSecret{};
    std::array<uint8_t, crypto_kx_PUBLICKEYBYTES> kxPublic{};
    std::array<uint8_t, crypto_kx_SECRETKEYBYTES> kxSecret{};
    std::string signPublicHex;

    ServerKeys()
    {
        if (sodium_init() < 0)
            std::abort();
        crypto_sign_keypair(signPublic.data(), signSecret.data());
        crypto_kx_keypair(kxPublic.data(), kxSecret.data());
        std::array<char, crypto_sign_PUBLICKEYBYTES * 2 + 1> hex{};
        sodium_bin2hex(hex.data(), hex.size(), signPublic.data(), signPublic.size());
        signPublicHex = hex.data();
    }
};

// The server's end on loopback: it only collects what the client sends.
struct ServerSocket
{
    asio::io_context io;
    asio::ip::udp::socket socket{io};

    ServerSocket()
    {
        socket.open(asio::ip::udp::v4());
        socket.bind(asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
        socket.non_blocking(true);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(socket.local_endpoint().port()); }
    std::vector<Bytes> drain()
    {
        std::vector<Bytes> datagrams;
        std::array<uint8_t, 4096> buffer{};
        asio::ip::udp::endpoint from;
        std::error_code error;
        for (;;)
        {
            const size_t n = socket.receive_from(asio::buffer(buffer), from, 0, error);
            if (error)
                return datagrams;
            datagrams.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
};

ServerKeys& Keys()
{
    static ServerKeys keys;
    return keys;
}

ServerSocket& Server()
{
    static ServerSocket server;
    return server;
}

Bytes Datagram(uint32_t type, uint64_t counter, const uint8_t* payload, size_t length)
{
    MsgPackWriter w;
    w.Array(3);
    w.Unsigned(type);
    w.Unsigned(counter);
    w.Bin(payload, length);
    return Bytes(w.Data(), w.Data() + w.Size());
}

Bytes Sealed(uint32_t type, uint64_t counter, const uint8_t* plain, size_t length, const uint8_t* key)
{
    std::array<uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
    for (int i = 0; i < 4; ++i)
        nonce[i] = static_cast<uint8_t>(counter >> (8 * i));
    Bytes sealed(length + crypto_secretbox_MACBYTES);
    crypto_secretbox_easy(sealed.data(), plain, length, nonce.data(), key);
    return Datagram(type, counter, sealed.data(), sealed.size());
}

void Deliver(Protocol& p, const Bytes& datagram) { p.deliver(datagram.data(), datagram.size()); }

// The client's public key from its C_KEY datagram: [1, cookie, counter, bin([bin key])].
bool ClientKey(const std::vector<Bytes>& sent, Bytes& key)
{
    for (const Bytes& d : sent)
    {
        MsgPackReader::Unpacked outer;
        if (!outer.Parse(d.data(), d.size()))
            continue;
        auto items = MsgPackReader::Array(outer.Get());
        if (!items || items->size() != 4 || MsgPackReader::Unsigned(*(*items)[0]).value_or(99) != 1)
            continue;
        auto payload = MsgPackReader::Bin(*(*items)[3]);
        MsgPackReader::Unpacked inner;
        if (!payload || !inner.Parse(payload->data(), payload->size()))
            continue;
        auto fields = MsgPackReader::Array(inner.Get());
        if (!fields || fields->empty())
            continue;
        auto bin = MsgPackReader::Bin(*(*fields)[0]);
        if (bin && bin->size() == crypto_kx_PUBLICKEYBYTES)
        {
            key = *bin;
            return true;
        }
    }
    return false;
}

// Runs hello, key exchange and login as the server; returns the key the server seals with. The
// client opens with the second output of its session-key derivation, which is the server's first.
std::array<uint8_t, crypto_kx_SESSIONKEYBYTES> Handshake(Protocol& p, uint64_t& counter)
{
    ServerKeys& keys = Keys();
    const std::array<uint8_t, 8> cookie = {1, 2, 3, 4, 5, 6, 7, 8};
    MsgPackWriter hello;
    hello.Array(1);
    hello.Bin(cookie.data(), cookie.size());
    Deliver(p, Datagram(ZARNAudioProtocol::S_HELLO_VERIFY, counter++, hello.Data(), hello.Size()));

    Bytes clientKey;
    if (!ClientKey(Server().drain(), clientKey))
        std::abort();  // the client did not answer the hello with its key
    std::array<uint8_t, crypto_kx_SESSIONKEYBYTES> rx{}, tx{};
    if (crypto_kx_server_session_keys(rx.data(), tx.data(), keys.kxPublic.data(), keys.kxSecret.data(),
                                      clientKey.data()) != 0)
        std::abort();

    const std::array<uint8_t, 16> challenge = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    MsgPackWriter key;
    key.Array(2);
    key.Bin(keys.kxPublic.data(), keys.kxPublic.size());
    key.Bin(challenge.data(), challenge.size());
    Bytes signedKey(key.Data(), key.Data() + key.Size());
    std::array<uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, signedKey.data(), signedKey.size(), keys.signSecret.data());
    signedKey.insert(signedKey.end(), signature.begin(), signature.end());
    Deliver(p, Datagram(ZARNAudioProtocol::S_KEY, counter++, signedKey.data(), signedKey.size()));

    MsgPackWriter login;
    login.Array(2);
    login.Bool(true);
    login.Str("");
    Deliver(p, Sealed(ZARNAudioProtocol::S_LOGIN, counter++, login.Data(), login.Size(), rx.data()));
    if (p.state() != ConnectionState::Connected)
        std::abort();  // a correct exchange must connect
    return rx;
}

// Types whose payload is sealed.
constexpr std::array<uint32_t, 7> kSealedTypes = {2, 3, 4, 20, 21, 22, 23};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool exchanged = data[0] & 1;
    const bool seal = exchanged && (data[0] & 2);
    ServerSocket& server = Server();
    server.drain();

    FuzzVoiceHost host(Keys().signPublicHex);
    Protocol protocol(&host, server.io);
    protocol.setServer(server.address());
    protocol.tick();  // sends the hello: connecting
    if (protocol.state() != ConnectionState::Connecting)
        std::abort();

    uint64_t counter = 1;
    std::array<uint8_t, crypto_kx_SESSIONKEYBYTES> serverKey{};
    if (exchanged)
        serverKey = Handshake(protocol, counter);

    Records records(data + 1, size - 1);
    const uint8_t* record;
    size_t length;
    while (records.next(record, length))
    {
        if (!seal)
            protocol.deliver(record, length);
        else if (length >= 1)
            Deliver(protocol, Sealed(kSealedTypes[record[0] % kSealedTypes.size()], counter++, record + 1, length - 1,
                                     serverKey.data()));
    }
    protocol.tick();
    return 0;
}
