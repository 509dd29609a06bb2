/*
 * Packs MessagePack values into a memory buffer that grows as needed; the caller reads the bytes
 * through Data and Size, then calls Clear before the next datagram. Array writes only a header, so
 * exactly n values must be packed after it, in order, to complete the array.
 */
#pragma once
// A MessagePack packer writing into its own growing buffer; cleared after every datagram.

#include <cstdint>
#include <string>

#include <msgpack.h>

class MsgPackWriter
{
public:
    MsgPackWriter()
    {
        msgpack_sbuffer_init(&m_buffer);
        msgpack_packer_init(&m_packer, &m_buffer, msgpack_sbuffer_write);
    }
    ~MsgPackWriter() { msgpack_sbuffer_destroy(&m_buffer); }
    // The packer holds the address of m_buffer, so a copied writer would append to the first one's
    // buffer, and both destructors would free the same memory.
    MsgPackWriter(const MsgPackWriter&) = delete;
    MsgPackWriter& operator=(const MsgPackWriter&) = delete;

    // msgpack-c writes integers in their shortest form.
    void Array(uint32_t n) { msgpack_pack_array(&m_packer, n); }
    void Unsigned(uint64_t v) { msgpack_pack_uint64(&m_packer, v); }
    void Signed(int64_t v) { msgpack_pack_int64(&m_packer, v); }
    void Bool(bool v) { v ? msgpack_pack_true(&m_packer) : msgpack_pack_false(&m_packer); }
    void Float64(double v) { msgpack_pack_double(&m_packer, v); }
    void Float32(float v) { msgpack_pack_float(&m_packer, v); }
    void Str(const std::string& s)
    {
        msgpack_pack_str(&m_packer, s.size());
        msgpack_pack_str_body(&m_packer, s.data(), s.size());
    }
    void Bin(const uint8_t* data, size_t n)
    {
        msgpack_pack_bin(&m_packer, n);
        msgpack_pack_bin_body(&m_packer, data, n);
    }

    // The pointer holds until the next packing call, which may move the buffer as it grows.
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(m_buffer.data); }
    size_t Size() const { return m_buffer.size; }
    void Clear() { msgpack_sbuffer_clear(&m_buffer); }

private:
    msgpack_sbuffer m_buffer;
    msgpack_packer m_packer;
};
