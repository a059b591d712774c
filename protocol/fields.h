// The one writer and reader of a message's fields. A message names its fields once, in the
// order they go on the wire, with a static Fields(m) that ties them (std::tie); the field's
// type says how it travels. A message whose payload is more than fixed fields (a tail that the
// version or the link's capabilities decide, or a list coded its own way) has its own Write
// and Read, which the generic ones call instead.
#pragma once

#include "protocol/wire.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

namespace proto {

// A fixed run of bytes, such as a digest.
template <class T>
inline constexpr bool kIsByteArray = false;
template <std::size_t N>
inline constexpr bool kIsByteArray<std::array<std::uint8_t, N>> = true;

template <class Message>
void WriteMessage(ByteWriter& w, const Message& message);
template <class Message>
Message ReadMessage(ByteReader& r);

// How each type of field travels: integers little-endian in their own width, enumerations and
// a drive letter as their byte, a text with its length byte, a fixed run of bytes as it is,
// and a structure of fields as its fields.
template <class T>
void WriteField(ByteWriter& w, const T& value) {
    if constexpr (std::is_enum_v<T>) {
        WriteField(w, static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_same_v<T, char>) {
        w.U8(static_cast<std::uint8_t>(value));
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        w.U8(value);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        w.U16(value);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        w.U32(value);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        w.U64(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        w.Text(value);
    } else if constexpr (kIsByteArray<T>) {
        w.Bytes(value);
    } else {
        WriteMessage(w, value);
    }
}

template <class T>
void ReadField(ByteReader& r, T& value) {
    if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw{};
        ReadField(r, raw);
        value = static_cast<T>(raw);
    } else if constexpr (std::is_same_v<T, char>) {
        value = static_cast<char>(r.U8());
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        value = r.U8();
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        value = r.U16();
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        value = r.U32();
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        value = r.U64();
    } else if constexpr (std::is_same_v<T, std::string>) {
        value = r.Text();
    } else if constexpr (kIsByteArray<T>) {
        const auto bytes = r.Bytes(value.size());
        if (bytes.size() == value.size()) std::copy(bytes.begin(), bytes.end(), value.begin());
    } else {
        value = ReadMessage<T>(r);
    }
}

template <class Message>
void WriteFields(ByteWriter& w, const Message& message) {
    std::apply([&](const auto&... field) { (WriteField(w, field), ...); },
               Message::Fields(message));
}

template <class Message>
void ReadFields(ByteReader& r, Message& message) {
    std::apply([&](auto&... field) { (ReadField(r, field), ...); }, Message::Fields(message));
}

// A message's payload: its fields, or all that the message writes and reads itself.
template <class Message>
void WriteMessage(ByteWriter& w, const Message& message) {
    if constexpr (requires { message.Write(w); })
        message.Write(w);
    else
        WriteFields(w, message);
}

template <class Message>
Message ReadMessage(ByteReader& r) {
    if constexpr (requires { Message::Read(r); }) {
        return Message::Read(r);
    } else {
        Message message;
        ReadFields(r, message);
        return message;
    }
}

}  // namespace proto
