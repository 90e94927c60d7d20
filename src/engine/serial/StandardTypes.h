#pragma once
// Shapes of the platform's standard types as they appear in a stream: the generic list List<T> (members
// _items, _size, _version, a system class whose name carries T's library) and enumeration values (an inline
// object of the enumeration's class with the single Int32 member value__).
#include "engine/serial/Graph.h"
#include "engine/serial/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::serial {

inline constexpr std::string_view kEnumValueMember = "value__";

// ---- List<T> ----

// Capacity of a list after `count` appends to a new empty list: 0, then 4, doubling (4, 8, 16, ...).
std::size_t listCapacityAfterAdds(std::size_t count);
// "System.Collections.Generic.List`1[[<itemClass>, <itemLibrary>]]"
std::string genericListClassName(std::string_view itemClass, std::string_view itemLibrary);
// Declaration of a member that refers to such a list (a system class).
MemberType genericListType(std::string_view itemClass, std::string_view itemLibrary);
// The list's layout: _items (array of itemClass), _size (Int32), _version (Int32); system library.
ClassLayout genericListLayout(std::string_view itemClass, std::string_view itemLibrary);

// Builds a list holding `items` in order (nullptr entries are null elements). _items has `capacity` slots
// (default: what appending the items one by one gives) with the slots past the items null; _size is the
// number of items; _version defaults to the number of items (one change per append).
Result<ClassNode*> newGenericList(Graph& graph, std::string_view itemClass, std::string_view itemLibrary,
                                  std::span<ClassNode* const> items, std::optional<std::size_t> capacity = {},
                                  std::optional<std::int32_t> version = {});

// The elements 0.._size-1 of a list of itemClass read back (nullptr for a null element). Fails when the
// object is not such a list, _items is null or not an array of itemClass, or _size is outside 0..capacity.
// Slots from _size on and _version are ignored.
Result<std::vector<const ClassNode*>> readGenericList(const ClassNode& list, std::string_view itemClass);

// ---- Enumerations ----

// Layout of an enumeration's value object: the one member value__ (Int32).
ClassLayout enumLayout(std::string enumClass, std::string library);
// An enumeration value, written inline where it is held.
ClassNode* newEnumValue(Graph& graph, const ClassLayout* layout, std::int32_t value);
// Declaration of a member holding a value of the enumeration.
inline MemberType enumType(std::string enumClass, std::string library) {
    return MemberType::classType(std::move(enumClass), std::move(library));
}
// Reading one back: ClassNode::getEnum(member, enumClass).

} // namespace engine::serial
