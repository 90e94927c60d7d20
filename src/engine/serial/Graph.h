#pragma once
// A game-agnostic object graph in the shape the binary object format stores: class objects (a layout plus one
// value per member), arrays and string objects. Nodes are owned by a Graph; values refer to nodes by pointer,
// so an object held in two places is one node (and is written once and read back shared).
#include "engine/serial/Format.h"
#include "engine/serial/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace engine::serial {

// How a member or array item is declared. Build it with the factories.
struct MemberType {
    BinaryType kind = BinaryType::Object;
    PrimitiveType prim = PrimitiveType::Int32; // Primitive and PrimitiveArray only
    std::string className;                     // SystemClass and Class: full type name, no library
    std::string library;                       // Class only: the library (assembly) name

    static MemberType primitive(PrimitiveType p) { return {BinaryType::Primitive, p, {}, {}}; }
    static MemberType string() { return {BinaryType::String, PrimitiveType::Int32, {}, {}}; }
    static MemberType object() { return {BinaryType::Object, PrimitiveType::Int32, {}, {}}; }
    static MemberType systemClass(std::string name) {
        return {BinaryType::SystemClass, PrimitiveType::Int32, std::move(name), {}};
    }
    static MemberType classType(std::string name, std::string lib) {
        return {BinaryType::Class, PrimitiveType::Int32, std::move(name), std::move(lib)};
    }
    static MemberType objectArray() { return {BinaryType::ObjectArray, PrimitiveType::Int32, {}, {}}; }
    static MemberType stringArray() { return {BinaryType::StringArray, PrimitiveType::Int32, {}, {}}; }
    static MemberType primitiveArray(PrimitiveType p) { return {BinaryType::PrimitiveArray, p, {}, {}}; }

    bool operator==(const MemberType&) const = default;
    // Human-readable form for messages: "Single", "String", "class COM.X.INFO", "object[]", ...
    std::string describe() const;
};

struct MemberDecl {
    std::string name;
    MemberType type;
    bool operator==(const MemberDecl&) const = default;
};

// Class metadata shared by every object of the class.
struct ClassLayout {
    std::string name;    // full type name, e.g. "COM.HALVORIN.QV.INFO"
    std::string library; // empty: the system library (no library record is written for it)
    std::vector<MemberDecl> members;

    // Index of a member by name, or -1.
    int indexOf(std::string_view member) const;
    bool operator==(const ClassLayout&) const = default;
};

enum class NodeKind : std::uint8_t { String, Class, Array };

class Node;
class ClassNode;
class ArrayNode;
class StringNode;

// One member value or array item: null, a primitive (type + raw little-endian bits), or a node.
class Value {
public:
    enum class Kind : std::uint8_t { Null, Primitive, Node };

    Value() = default;
    static Value null() { return {}; }
    static Value ref(Node* node);
    static Value primitive(PrimitiveType type, std::uint64_t bits);
    static Value boolean(bool v) { return primitive(PrimitiveType::Boolean, v ? 1 : 0); }
    static Value int32(std::int32_t v) {
        return primitive(PrimitiveType::Int32, static_cast<std::uint32_t>(v));
    }
    static Value int64(std::int64_t v) {
        return primitive(PrimitiveType::Int64, static_cast<std::uint64_t>(v));
    }
    static Value single(float v) {
        std::uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return primitive(PrimitiveType::Single, b);
    }
    static Value real64(double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return primitive(PrimitiveType::Double, b);
    }
    // The zero value of a primitive type.
    static Value zero(PrimitiveType type) { return primitive(type, 0); }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isPrimitive() const { return kind_ == Kind::Primitive; }
    bool isNode() const { return kind_ == Kind::Node; }
    PrimitiveType primitiveType() const { return prim_; }
    std::uint64_t bits() const { return bits_; }
    Node* node() const { return node_; }

    bool operator==(const Value&) const = default;

private:
    std::uint64_t bits_ = 0;
    Node* node_ = nullptr;
    Kind kind_ = Kind::Null;
    PrimitiveType prim_ = PrimitiveType::Null;
};

class Node {
public:
    NodeKind kind() const { return kind_; }
    // Byte offset of the node's record when it was read; Error::kNoOffset for nodes built in code.
    std::size_t offset() const { return offset_; }
    void setOffset(std::size_t offset) { offset_ = offset; }
    // Scratch for the reader's cycle check while it builds the graph (0 unseen, 1 open, 2 done).
    std::uint8_t walkMark() const { return walkMark_; }
    void setWalkMark(std::uint8_t m) { walkMark_ = m; }

    ClassNode* asClass();
    const ClassNode* asClass() const;
    ArrayNode* asArray();
    const ArrayNode* asArray() const;
    StringNode* asString();
    const StringNode* asString() const;

protected:
    explicit Node(NodeKind kind) : kind_(kind) {}
    Node(const Node&) = default;
    Node& operator=(const Node&) = default;
    ~Node() = default;

private:
    std::size_t offset_ = Error::kNoOffset;
    NodeKind kind_;
    std::uint8_t walkMark_ = 0;
};

class StringNode : public Node {
public:
    explicit StringNode(std::string v) : Node(NodeKind::String), value(std::move(v)) {}
    std::string value; // UTF-8
};

class ArrayNode : public Node {
public:
    explicit ArrayNode(MemberType itemType) : Node(NodeKind::Array), itemType_(std::move(itemType)) {}

    const MemberType& itemType() const { return itemType_; }
    std::vector<Value>& items() { return items_; }
    const std::vector<Value>& items() const { return items_; }

private:
    MemberType itemType_;
    std::vector<Value> items_;
};

class ClassNode : public Node {
public:
    // Every member starts as null, or as zero for primitive members.
    explicit ClassNode(const ClassLayout* layout);

    const ClassLayout& layout() const { return *layout_; }
    const std::string& className() const { return layout_->name; }
    // A value-type object (an enumeration value, a struct) is written inline where it is held, with no
    // identity of its own; reading marks objects that came inline.
    bool isValueType() const { return valueType_; }
    void setValueType(bool v) { valueType_ = v; }

    std::vector<Value>& values() { return values_; }
    const std::vector<Value>& values() const { return values_; }
    // Sets a member by name; false (and nothing changes) when the class has no such member.
    bool set(std::string_view member, Value v);
    // The member's value, or nullptr when the class has no such member.
    const Value* find(std::string_view member) const;

    // Typed reads. Each fails with a message naming the class and member, at the object's offset.
    Result<bool> getBool(std::string_view member) const;
    Result<std::int32_t> getInt32(std::string_view member) const;
    Result<float> getSingle(std::string_view member) const;
    Result<std::uint64_t> getPrimitive(std::string_view member, PrimitiveType type) const; // raw bits
    // A String member: the string object, or nullptr when the member is null.
    Result<const StringNode*> getString(std::string_view member) const;
    // A class-typed member: the object (of class expectedClass when given), or nullptr when null.
    Result<const ClassNode*> getObject(std::string_view member, std::string_view expectedClass = {}) const;
    // An array-typed member: the array, or nullptr when null.
    Result<const ArrayNode*> getArray(std::string_view member) const;
    // An enumeration member (an inline object with the single Int32 member value__). Null is an error.
    Result<std::int32_t> getEnum(std::string_view member, std::string_view enumClass = {}) const;

    Error memberError(std::string_view member, std::string_view what) const;

private:
    Result<const Value*> member(std::string_view member) const;

    const ClassLayout* layout_;
    std::vector<Value> values_;
    bool valueType_ = false;
    // Where the next look-up by name starts: members are mostly read in their declared order. Atomic so
    // that concurrent readers of one graph stay well-defined.
    mutable std::atomic<std::uint32_t> hint_{0};
};

// Owns layouts and nodes. Node addresses stay valid for the graph's lifetime, also when the graph is moved.
class Graph {
public:
    Graph() = default;
    Graph(Graph&&) = default;
    Graph& operator=(Graph&&) = default;
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Registers a class; a layout equal to one already registered returns that one, so every object of a
    // class shares its metadata (written once, later objects refer to it).
    const ClassLayout* defineClass(ClassLayout layout);
    // Registers without looking for an equal one (the reader adds one per metadata record).
    const ClassLayout* addLayout(ClassLayout layout);

    ClassNode* newObject(const ClassLayout* layout);
    // A value-type object of the layout (see ClassNode::isValueType).
    ClassNode* newValue(const ClassLayout* layout);
    StringNode* newString(std::string value);
    // An array of `length` items, each null (or zero for primitive items).
    ArrayNode* newArray(MemberType itemType, std::size_t length);

private:
    std::deque<ClassLayout> layouts_;
    std::deque<ClassNode> classes_;
    std::deque<ArrayNode> arrays_;
    std::deque<StringNode> strings_;
};

// A type name with the library qualifiers of generic arguments removed, so names written by different
// programs compare equal: "List`1[[X, Lib, Version=1.0.0.0, ...]]" -> "List`1[[X]]".
std::string canonicalTypeName(std::string_view name);
bool sameTypeName(std::string_view a, std::string_view b);

// Whether a node may stand in a slot declared `type` (strings for String, an object of the declared class for
// Class/SystemClass, an array of the declared item type for array declarations, anything for Object).
// On false, `why` (if given) says what was found.
bool slotAccepts(const MemberType& type, const Node& node, std::string* why = nullptr);

// Strict UTF-8: no overlong forms, surrogates, code points above U+10FFFF or truncated sequences.
bool validUtf8(std::string_view s);

} // namespace engine::serial
