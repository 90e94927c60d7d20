/*
 * Implements an in-memory object graph of class, array and string nodes, joined by tagged values,
 * with checked access to it. Graph creates layouts and nodes inside its own containers and hands
 * out plain pointers to them, so those containers must keep element addresses stable as they grow.
 * A class node pairs a shared layout with a list of values in the same order, and its typed
 * getters go through one lookup that yields either a value or an error naming class and member.
 * Type names are compared with the assembly qualifiers of generic arguments removed, both in
 * getObject() and in slotAccepts().
 */
#include "engine/serial/Graph.h"

#include <cassert>

namespace engine::serial {

// ---- MemberType, ClassLayout, Value ----

std::string MemberType::describe() const {
    switch (kind) {
    case BinaryType::Primitive:
        return primitiveName(prim);
    case BinaryType::String:
        return "String";
    case BinaryType::Object:
        return "Object";
    case BinaryType::SystemClass:
        return "system class " + className;
    case BinaryType::Class:
        return "class " + className;
    case BinaryType::ObjectArray:
        return "object[]";
    case BinaryType::StringArray:
        return "string[]";
    case BinaryType::PrimitiveArray:
        return std::string(primitiveName(prim)) + "[]";
    }
    // Reached only when kind holds a number outside the enumeration.
    return "undefined";
}

// Linear scan; the first match wins if a name occurs twice, and -1 means no such member.
int ClassLayout::indexOf(std::string_view member) const {
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].name == member) return static_cast<int>(i);
    return -1;
}

Value Value::ref(Node* node) {
    Value v;
    // A null pointer leaves the value default-constructed instead of tagging it Node, so code that
    // sees kind Node can follow the pointer, as describeValue() does.
    if (node) {
        v.kind_ = Kind::Node;
        v.node_ = node;
    }
    return v;
}

Value Value::primitive(PrimitiveType type, std::uint64_t bits) {
    Value v;
    v.kind_ = Kind::Primitive;
    v.prim_ = type;
    const std::size_t size = primitiveSize(type);
    // Bits above the type's width are cleared, so a sign-extended Int16 of -1 is kept as 0xFFFF.
    // Eight-byte types skip the mask because shifting by 64 is undefined, and a type of size 0
    // ends up with no bits at all.
    v.bits_ = size >= 8 ? bits : bits & ((std::uint64_t{1} << (8 * size)) - 1);
    return v;
}

// ---- Node casts ----

ClassNode* Node::asClass() {
    // The kind tag is what makes the static_cast valid. This and the casts below return null for
    // another kind, so callers can test and convert in one step.
    return kind_ == NodeKind::Class ? static_cast<ClassNode*>(this) : nullptr;
}
const ClassNode* Node::asClass() const {
    return kind_ == NodeKind::Class ? static_cast<const ClassNode*>(this) : nullptr;
}
ArrayNode* Node::asArray() {
    return kind_ == NodeKind::Array ? static_cast<ArrayNode*>(this) : nullptr;
}
const ArrayNode* Node::asArray() const {
    return kind_ == NodeKind::Array ? static_cast<const ArrayNode*>(this) : nullptr;
}
StringNode* Node::asString() {
    return kind_ == NodeKind::String ? static_cast<StringNode*>(this) : nullptr;
}
const StringNode* Node::asString() const {
    return kind_ == NodeKind::String ? static_cast<const StringNode*>(this) : nullptr;
}

// ---- ClassNode ----

ClassNode::ClassNode(const ClassLayout* layout) : Node(NodeKind::Class), layout_(layout) {
    // Value i belongs to member i of the layout, a pairing that set() and find() depend on. The
    // layout is held by pointer, so it must outlive the node and keep its members unchanged.
    values_.reserve(layout->members.size());
    for (const auto& m : layout->members)
        values_.push_back(m.type.kind == BinaryType::Primitive ? Value::zero(m.type.prim) : Value::null());
}

bool ClassNode::set(std::string_view member, Value v) {
    const int i = layout_->indexOf(member);
    // An unknown name stops a debug build; with asserts off it returns false and changes nothing.
    // The value is stored as given, so matching the declared type is up to the caller.
    assert(i >= 0 && "no such member");
    if (i < 0) return false;
    values_[static_cast<std::size_t>(i)] = v;
    return true;
}

const Value* ClassNode::find(std::string_view member) const {
    const auto& members = layout_->members;
    const std::size_t n = members.size();
    // The search starts just after the last hit and wraps round, so reading members in layout
    // order matches on the first comparison. The hint is only a starting point: a stale one costs
    // time but not correctness, which is why relaxed atomics are enough for concurrent readers.
    std::size_t i = hint_.load(std::memory_order_relaxed);
    for (std::size_t k = 0; k < n; ++k, ++i) {
        if (i >= n) i = 0;
        if (members[i].name == member) {
            hint_.store(static_cast<std::uint32_t>(i + 1), std::memory_order_relaxed);
            return &values_[i];
        }
    }
    return nullptr;
}

// Produces "Class.member: what" and attaches the node's offset, so the message points back to
// where the object came from.
Error ClassNode::memberError(std::string_view member, std::string_view what) const {
    std::string m = layout_->name;
    m += '.';
    m += member;
    m += ": ";
    m += what;
    return Error{std::move(m), offset()};
}

static std::string describeValue(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Null:
        return "null";
    case Value::Kind::Primitive:
        return primitiveName(v.primitiveType());
    case Value::Kind::Node:
        break;
    }
    // Only kind Node gets here, and its pointer must not be null. What is neither class nor array
    // is taken to be a string.
    const Node* n = v.node();
    if (const ClassNode* c = n->asClass()) return "object of class " + c->className();
    if (const ArrayNode* a = n->asArray()) return "array of " + a->itemType().describe();
    return "string";
}

Result<const Value*> ClassNode::member(std::string_view member) const {
    const Value* v = find(member);
    if (!v) return memberError(member, "no such member");
    return v;
}

Result<std::uint64_t> ClassNode::getPrimitive(std::string_view name, PrimitiveType type) const {
    auto v = member(name);
    if (!v) return v.error();
    const Value& value = **v;
    // The type must match exactly, with no widening: asking for Int32 on an Int16 member is an
    // error that names both types.
    if (!value.isPrimitive() || value.primitiveType() != type)
        return memberError(name, std::string("expected ") + primitiveName(type) + ", found " +
                                     describeValue(value));
    return value.bits();
}

Result<bool> ClassNode::getBool(std::string_view name) const {
    auto b = getPrimitive(name, PrimitiveType::Boolean);
    if (!b) return b.error();
    return *b != 0;
}

Result<std::int32_t> ClassNode::getInt32(std::string_view name) const {
    auto b = getPrimitive(name, PrimitiveType::Int32);
    if (!b) return b.error();
    // Going through uint32 keeps the low 32 bits as a pattern, so 0xFFFFFFFF becomes -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*b));
}

Result<float> ClassNode::getSingle(std::string_view name) const {
    auto b = getPrimitive(name, PrimitiveType::Single);
    if (!b) return b.error();
    const auto bits = static_cast<std::uint32_t>(*b);
    float f;
    // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0f.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

Result<const StringNode*> ClassNode::getString(std::string_view name) const {
    auto v = member(name);
    if (!v) return v.error();
    const Value& value = **v;
    // A null reference counts as success with a null pointer, here and in getObject() and
    // getArray(). Callers have to check the result first and then the pointer.
    if (value.isNull()) return static_cast<const StringNode*>(nullptr);
    if (value.isNode())
        if (const StringNode* s = value.node()->asString()) return s;
    return memberError(name, "expected a string, found " + describeValue(value));
}

Result<const ClassNode*> ClassNode::getObject(std::string_view name, std::string_view expectedClass) const {
    auto v = member(name);
    if (!v) return v.error();
    const Value& value = **v;
    if (value.isNull()) return static_cast<const ClassNode*>(nullptr);
    if (value.isNode())
        if (const ClassNode* c = value.node()->asClass()) {
            // An empty expectedClass accepts an object of any class.
            if (expectedClass.empty() || sameTypeName(c->className(), expectedClass)) return c;
            return memberError(name, "expected an object of class " + std::string(expectedClass) +
                                         ", found " + describeValue(value));
        }
    return memberError(name, "expected an object, found " + describeValue(value));
}

Result<const ArrayNode*> ClassNode::getArray(std::string_view name) const {
    auto v = member(name);
    if (!v) return v.error();
    const Value& value = **v;
    if (value.isNull()) return static_cast<const ArrayNode*>(nullptr);
    if (value.isNode())
        if (const ArrayNode* a = value.node()->asArray()) return a;
    return memberError(name, "expected an array, found " + describeValue(value));
}

Result<std::int32_t> ClassNode::getEnum(std::string_view name, std::string_view enumClass) const {
    auto obj = getObject(name, enumClass);
    if (!obj) return obj.error();
    // Unlike getObject(), null is an error here because there is no number to return.
    if (!*obj) return memberError(name, "enumeration value is null");
    // An enumeration is an object whose number sits in the member value__. Only Int32 is accepted,
    // and a failure is reported against the outer member, which the caller knows by name.
    auto v = (*obj)->getInt32("value__");
    if (!v) return memberError(name, "enumeration object has no Int32 member value__");
    return *v;
}

// ---- Graph ----

const ClassLayout* Graph::defineClass(ClassLayout layout) {
    // An equal layout is reused, so objects of the same shape share one pointer. addLayout() skips
    // this search and appends even a duplicate.
    for (const auto& l : layouts_)
        if (l == layout) return &l;
    return addLayout(std::move(layout));
}

const ClassLayout* Graph::addLayout(ClassLayout layout) {
    layouts_.push_back(std::move(layout));
    return &layouts_.back();
}

ClassNode* Graph::newObject(const ClassLayout* layout) {
    classes_.emplace_back(layout);
    return &classes_.back();
}

ClassNode* Graph::newValue(const ClassLayout* layout) {
    ClassNode* n = newObject(layout);
    // Apart from this mark, the node is the same as one from newObject().
    n->setValueType(true);
    return n;
}

StringNode* Graph::newString(std::string value) {
    strings_.emplace_back(std::move(value));
    return &strings_.back();
}

ArrayNode* Graph::newArray(MemberType itemType, std::size_t length) {
    // Kind and primitive type are copied out first because itemType is moved from below.
    const bool prim = itemType.kind == BinaryType::Primitive;
    const PrimitiveType p = itemType.prim;
    arrays_.emplace_back(std::move(itemType));
    ArrayNode* a = &arrays_.back();
    // Slots start as a zero of the item type for primitive arrays and as null for the rest.
    a->items().assign(length, prim ? Value::zero(p) : Value::null());
    return a;
}

// ---- Type names ----

std::string canonicalTypeName(std::string_view s) {
    // Only bracketed names can carry argument qualifiers. For example "List`1[[Foo, Lib]]" opens
    // an L frame, then an A frame, copies Foo, skips from the comma to the bracket and yields
    // "List`1[[Foo]]". A qualifier after the outermost name is kept.
    if (s.find('[') == std::string_view::npos) return std::string(s);
    // Frames: 'L' generic argument list, 'A' one argument, 'R' array rank suffix. Assembly names hold no
    // brackets, so an argument's qualifier runs from its first top-level comma to the next ']'.
    std::string out;
    out.reserve(s.size());
    std::string frames;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '[') {
            // The order of these tests matters: directly inside a list a bracket opens an
            // argument, and only elsewhere does a doubled bracket start a new list. The remaining
            // case is a rank suffix such as [] or [,], whose commas are copied.
            if (!frames.empty() && frames.back() == 'L')
                frames.push_back('A');
            else if (i + 1 < s.size() && s[i + 1] == '[')
                frames.push_back('L');
            else
                frames.push_back('R');
            out += c;
        } else if (c == ']') {
            if (!frames.empty()) frames.pop_back();
            out += c;
        } else if (c == ',' && !frames.empty() && frames.back() == 'A') {
            const std::size_t close = s.find(']', i);
            // Without a closing bracket the rest of the name is dropped.
            if (close == std::string_view::npos) break;
            // Stops one short so that the loop's increment lands on the bracket, which then closes
            // the argument frame.
            i = close - 1;
        } else {
            out += c;
        }
    }
    return out;
}

bool sameTypeName(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Without brackets the canonical form equals the input, so two different names stay different
    // and no strings need building.
    if (a.find('[') == std::string_view::npos && b.find('[') == std::string_view::npos) return false;
    return canonicalTypeName(a) == canonicalTypeName(b);
}

// Lets a check record its reason and return false in one statement; why may be null.
static bool fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

static std::string describeNode(const Node& n) {
    if (const ClassNode* c = n.asClass()) return "an object of class " + c->className();
    if (const ArrayNode* a = n.asArray()) return "an array of " + a->itemType().describe();
    return "a string";
}

// Tells whether a node may fill a slot declared with this type. On refusal *why describes the node
// that was found, not the type that was wanted, so the caller can build its own sentence; on
// success it is left untouched.
bool slotAccepts(const MemberType& type, const Node& node, std::string* why) {
    switch (type.kind) {
    case BinaryType::Object:
        return true;
    // Primitive slots hold their value directly, so no node fits.
    case BinaryType::Primitive:
        return fail(why, describeNode(node));
    case BinaryType::String:
        return node.kind() == NodeKind::String ? true : fail(why, describeNode(node));
    case BinaryType::SystemClass:
    case BinaryType::Class: {
        const std::string_view name = type.className;
        // An array can also be declared through a class name: "Foo[]" needs an array whose items
        // are declared as class Foo. Only one suffix is removed, so "Foo[][]" looks for items of
        // class "Foo[]".
        if (name.size() >= 2 && name.substr(name.size() - 2) == "[]") {
            const ArrayNode* a = node.asArray();
            const std::string_view item = name.substr(0, name.size() - 2);
            if (a &&
                (a->itemType().kind == BinaryType::Class || a->itemType().kind == BinaryType::SystemClass) &&
                sameTypeName(a->itemType().className, item))
                return true;
            return fail(why, describeNode(node));
        }
        // Names must match; a derived class is not accepted in place of its base.
        const ClassNode* c = node.asClass();
        if (c && sameTypeName(c->className(), name)) return true;
        return fail(why, describeNode(node));
    }
    case BinaryType::ObjectArray:
    case BinaryType::StringArray:
    case BinaryType::PrimitiveArray: {
        const ArrayNode* a = node.asArray();
        if (a) {
            const MemberType& it = a->itemType();
            // Item kinds must agree exactly, so an object[] slot refuses a string array, and
            // primitive arrays must also share the element type.
            if (type.kind == BinaryType::ObjectArray && it.kind == BinaryType::Object) return true;
            if (type.kind == BinaryType::StringArray && it.kind == BinaryType::String) return true;
            if (type.kind == BinaryType::PrimitiveArray && it.kind == BinaryType::Primitive &&
                it.prim == type.prim)
                return true;
        }
        return fail(why, describeNode(node));
    }
    }
    return fail(why, "an undefined declaration");
}

// Checks one sequence at a time: the lead byte sets the length and the range allowed for the
// second byte. For E2 82 AC the length is 3, 82 lies within 80..BF, AC is a continuation byte, and
// i moves on by 3. Empty input is valid.
bool validUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned lo = 0x80, hi = 0xBF; // allowed range of the second byte
        // Starts at C2 because C0 and C1 could only encode ASCII in two bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0; // no overlongs
            if (c == 0xED) hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90; // no overlongs
            if (c == 0xF4) hi = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        // Must come before the reads below: a sequence cut off by the end of the input, such as E2
        // 82 alone, is refused here.
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

} // namespace engine::serial
