#pragma once
// The byte-level pieces of a stream: numbers, length-prefixed strings, the header and a class record's
// metadata. The writer builds every record from these, and a reader that expects a known writer's exact bytes
// builds what it compares against from the same pieces, so the two cannot drift apart.
#include "engine/serial/Graph.h"
#include "engine/serial/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::serial {

void putU8(std::vector<std::uint8_t>& out, std::uint8_t b);
// The low `size` bytes of `bits`, little-endian.
void putRaw(std::vector<std::uint8_t>& out, std::uint64_t bits, std::size_t size);
void putI32(std::vector<std::uint8_t>& out, std::int32_t v);
// A length-prefixed string (7-bit length groups, minimal). Refuses text that is not valid UTF-8 or too long
// for the prefix; `what` names it in the message.
Status putLps(std::vector<std::uint8_t>& out, std::string_view s, const char* what);
// The stream header with the given root id, no remoting headers, version 1.0.
void putHeader(std::vector<std::uint8_t>& out, std::int32_t rootId);
// What follows the id of a class record that declares `layout` with its member types: name, member count,
// member names, their kinds, the additional type information, and the class's library id unless it belongs
// to the system library. `libraryId(name)` gives the id of a library (Result<std::int32_t>).
template <class LibraryId>
Status putClassMetadata(std::vector<std::uint8_t>& out, const ClassLayout& layout, LibraryId&& libraryId);
// The additional type information of one declaration (the byte of a primitive, a class name, a class name
// and its library's id); nothing for the kinds that carry none.
template <class LibraryId>
Status putTypeInfo(std::vector<std::uint8_t>& out, const MemberType& t, LibraryId&& libraryId);

// ---- templates ----

template <class LibraryId>
Status putTypeInfo(std::vector<std::uint8_t>& out, const MemberType& t, LibraryId&& libraryId) {
    switch (t.kind) {
    case BinaryType::Primitive:
    case BinaryType::PrimitiveArray:
        putU8(out, static_cast<std::uint8_t>(t.prim));
        return {};
    case BinaryType::SystemClass:
        return putLps(out, t.className, "class name");
    case BinaryType::Class: {
        Status s = putLps(out, t.className, "class name");
        if (!s) return s;
        Result<std::int32_t> lib = libraryId(t.library);
        if (!lib) return lib.error();
        putI32(out, *lib);
        return {};
    }
    default:
        return {};
    }
}

template <class LibraryId>
Status putClassMetadata(std::vector<std::uint8_t>& out, const ClassLayout& layout, LibraryId&& libraryId) {
    Status s = putLps(out, layout.name, "class name");
    if (!s) return s;
    putI32(out, static_cast<std::int32_t>(layout.members.size()));
    for (const auto& m : layout.members) {
        s = putLps(out, m.name, "member name");
        if (!s) return s;
    }
    for (const auto& m : layout.members)
        putU8(out, static_cast<std::uint8_t>(m.type.kind));
    for (const auto& m : layout.members) {
        s = putTypeInfo(out, m.type, libraryId);
        if (!s) return s;
    }
    if (layout.library.empty()) return {};
    Result<std::int32_t> lib = libraryId(layout.library);
    if (!lib) return lib.error();
    putI32(out, *lib);
    return {};
}

} // namespace engine::serial
