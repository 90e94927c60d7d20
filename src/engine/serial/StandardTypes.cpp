/*
 * Builds generic lists and enumeration values out of plain graph nodes, and turns a list object
 * back into a vector of its elements. A list is a class object that refers to an array node, and
 * one function makes the class name for member declarations and layouts alike, so the two agree.
 * Building checks the capacity before it creates a node; reading checks class name, array type and
 * size before it looks at an element.
 */
#include "engine/serial/StandardTypes.h"

#include <limits>

namespace engine::serial {

static constexpr std::string_view kListPrefix = "System.Collections.Generic.List`1[[";

// Starts at 4 and doubles until the count fits: 4 gives 4, 5 gives 8, 9 gives 16. Zero is answered
// apart because the loop would give 4 for it.
std::size_t listCapacityAfterAdds(std::size_t count) {
    if (count == 0) return 0;
    std::size_t c = 4;
    while (c < count)
        c *= 2;
    return c;
}

std::string genericListClassName(std::string_view itemClass, std::string_view itemLibrary) {
    std::string n(kListPrefix);
    n += itemClass;
    n += ", ";
    n += itemLibrary;
    n += "]]";
    return n;
}

MemberType genericListType(std::string_view itemClass, std::string_view itemLibrary) {
    return MemberType::systemClass(genericListClassName(itemClass, itemLibrary));
}

ClassLayout genericListLayout(std::string_view itemClass, std::string_view itemLibrary) {
    ClassLayout l;
    // No library is set on the layout: the item's library is part of the class name, and the
    // writer gives a layout without a library the system class record.
    l.name = genericListClassName(itemClass, itemLibrary);
    l.members = {
        {"_items", MemberType::classType(std::string(itemClass) + "[]", std::string(itemLibrary))},
        {"_size", MemberType::primitive(PrimitiveType::Int32)},
        {"_version", MemberType::primitive(PrimitiveType::Int32)},
    };
    return l;
}

Result<ClassNode*> newGenericList(Graph& graph, std::string_view itemClass, std::string_view itemLibrary,
                                  std::span<ClassNode* const> items, std::optional<std::size_t> capacity,
                                  std::optional<std::int32_t> version) {
    const std::size_t cap = capacity.value_or(listCapacityAfterAdds(items.size()));
    // Both bounds are checked before the graph is touched. They also keep items.size() within the
    // Int32 range, so the cast of the count below cannot overflow.
    if (cap < items.size()) return Error{"list capacity below its number of items", Error::kNoOffset};
    if (cap > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return Error{"list too long", Error::kNoOffset};
    ArrayNode* array =
        graph.newArray(MemberType::classType(std::string(itemClass), std::string(itemLibrary)), cap);
    for (std::size_t i = 0; i < items.size(); ++i)
        array->items()[i] = Value::ref(items[i]);
    ClassNode* list = graph.newObject(graph.defineClass(genericListLayout(itemClass, itemLibrary)));
    const auto count = static_cast<std::int32_t>(items.size());
    list->set("_items", Value::ref(array));
    list->set("_size", Value::int32(count));
    list->set("_version", Value::int32(version.value_or(count)));
    return list;
}

Result<std::vector<const ClassNode*>> readGenericList(const ClassNode& list, std::string_view itemClass) {
    // The item's library is left out here although genericListClassName puts it in, so the match
    // relies on sameTypeName to look past it.
    const std::string expected = std::string(kListPrefix) + std::string(itemClass) + "]]";
    if (!sameTypeName(list.className(), expected))
        return Error{"expected a list of " + std::string(itemClass) + ", found class " + list.className(),
                     list.offset()};
    auto items = list.getArray("_items");
    if (!items) return items.error();
    if (!*items) return list.memberError("_items", "is null");
    const ArrayNode& array = **items;
    const MemberType& it = array.itemType();
    if ((it.kind != BinaryType::Class && it.kind != BinaryType::SystemClass) ||
        !sameTypeName(it.className, itemClass))
        return list.memberError("_items", "expected an array of " + std::string(itemClass) +
                                              ", found an array of " + it.describe());
    auto size = list.getInt32("_size");
    if (!size) return size.error();
    // A size equal to the slot count is allowed: with 8 slots, 8 passes and 9 fails. The loop
    // below relies on this bound when it indexes the array.
    if (*size < 0 || static_cast<std::size_t>(*size) > array.items().size())
        return list.memberError("_size", std::to_string(*size) + " is outside 0.." +
                                             std::to_string(array.items().size()));
    std::vector<const ClassNode*> out;
    out.reserve(static_cast<std::size_t>(*size));
    for (std::size_t i = 0; i < static_cast<std::size_t>(*size); ++i) {
        const Value& v = array.items()[i];
        const ClassNode* c = v.isNode() ? v.node()->asClass() : nullptr;
        // c is null both for a null element and for a node that is not a class object. isNull
        // tells them apart: the first is kept as nullptr, the second is an error.
        if (!v.isNull() && (!c || !sameTypeName(c->className(), itemClass)))
            return Error{"list item " + std::to_string(i) + " is not an object of class " +
                             std::string(itemClass),
                         array.offset()};
        out.push_back(c);
    }
    return out;
}

ClassLayout enumLayout(std::string enumClass, std::string library) {
    ClassLayout l;
    l.name = std::move(enumClass);
    l.library = std::move(library);
    l.members = {{std::string(kEnumValueMember), MemberType::primitive(PrimitiveType::Int32)}};
    return l;
}

ClassNode* newEnumValue(Graph& graph, const ClassLayout* layout, std::int32_t value) {
    // The layout comes from the caller so that many values can share it; the writer knows layouts
    // by address and spells a shared one out once per stream.
    ClassNode* v = graph.newValue(layout);
    v->set(kEnumValueMember, Value::int32(value));
    return v;
}

} // namespace engine::serial
