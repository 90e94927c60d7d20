/*
 * Turns a byte stream in the binary object format into a Document holding a graph of nodes and a
 * pointer to its root. A Parser goes through three phases in fixed order: the header, the body
 * with its records, then the resolving of references. The body keeps half-filled objects and
 * arrays on an explicit stack instead of recursing. A reference is first stored as null and
 * queued, since its target may come later in the stream, and is patched once the end record is
 * reached. Parsing helpers signal trouble by returning false or nullptr after recording one error,
 * and that stops the parse.
 */
#include "engine/serial/Reader.h"

#include <algorithm>
#include <map>
#include <new>

namespace engine::serial {

// ---- Schema ----

Schema::Schema(std::string rootClass, std::vector<ClassLayout> classes)
    : root_(std::move(rootClass)), classes_(std::move(classes)) {}

// Linear search with names compared through sameTypeName, so library qualifiers inside generic
// arguments do not matter. The first match wins. The pointer refers into classes_ and lives only
// as long as the schema.
const ClassLayout* Schema::find(std::string_view className) const {
    for (const auto& c : classes_)
        if (sameTypeName(c.name, className)) return &c;
    return nullptr;
}

// Compares two declared types loosely: class names go through sameTypeName and the library is
// ignored, so a class counts as the same whichever library the stream places it in. Kinds that
// carry no extra information match on the kind alone.
static bool sameDeclaration(const MemberType& a, const MemberType& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case BinaryType::Primitive:
    case BinaryType::PrimitiveArray:
        return a.prim == b.prim;
    case BinaryType::SystemClass:
    case BinaryType::Class:
        return sameTypeName(a.className, b.className);
    default:
        return true;
    }
}

// Returns an empty string when the class fits the schema, otherwise the first difference found.
// Members are matched by name, so a different order is accepted, but the two sets of names must be
// equal.
std::string Schema::mismatch(const ClassLayout& found) const {
    const ClassLayout* expected = find(found.name);
    if (!expected) return "unexpected class " + found.name;
    for (const auto& m : expected->members) {
        const int i = found.indexOf(m.name);
        if (i < 0) return found.name + ": missing member '" + m.name + "'";
        const MemberType& t = found.members[static_cast<std::size_t>(i)].type;
        if (!sameDeclaration(t, m.type))
            return found.name + ": member '" + m.name + "' is declared " + t.describe() + ", expected " +
                   m.type.describe();
    }
    // The loop above proved that the expected members are all present; this one catches extra
    // members. Both directions are needed, because a class with one member too many passes the
    // first loop.
    for (const auto& m : found.members)
        if (expected->indexOf(m.name) < 0) return found.name + ": unknown member '" + m.name + "'";
    return {};
}

// An empty className skips the class check, so the caller gets whatever object is at the root. A
// null root, an array or a string gives an error rather than a null result.
Result<const ClassNode*> Document::rootObject(std::string_view className) const {
    const ClassNode* c = root ? root->asClass() : nullptr;
    if (!c) return Error{"the root is not an object", root ? root->offset() : Error::kNoOffset};
    if (!className.empty() && !sameTypeName(c->className(), className))
        return Error{"the root is of class " + c->className() + ", expected " + std::string(className),
                     c->offset()};
    return c;
}

// ---- Parser ----

namespace {

// Charged for each new object id, library and metadata entry, also when an id table keeps the
// entry in a flat array instead of the map.
constexpr std::size_t kMapEntryCost = 64; // rough memory of one table entry

// substr clamps to the length of s, so a string shorter than the prefix compares unequal instead
// of reading past its end.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Two lower-case digits, high half first: 31 gives hex[1] and hex[15], so "0x1f".
std::string hexByte(std::uint8_t b) {
    static const char* hex = "0123456789abcdef";
    return std::string("0x") + hex[b >> 4] + hex[b & 15];
}

// Object ids to T. Writers number objects 1, 2, 3... (inline objects -1, -2...), so ids up to a bound tied to
// the input size live in flat arrays; any other id goes to an ordered map (ids come from the input: no hash
// table an attacker could flood with collisions). Memory stays within a small multiple of the input.
template <class T> class IdTable {
public:
    // The bound limits how far one large id can grow an array. A 100-byte input gives 116, so ids
    // from -115 to 115 use the arrays and an id of 5000 goes to the map.
    explicit IdTable(std::size_t inputBytes) : dense_(std::min<std::size_t>(inputBytes, 1u << 20) + 16) {}
    T* find(std::int32_t id) {
        if (const std::size_t i = slot(id); i != 0) {
            auto& v = id > 0 ? pos_ : neg_;
            // Arrays grow in jumps, so an index within range may never have been filled. An empty
            // T marks such a gap and is reported as absent.
            return i < v.size() && v[i] ? &v[i] : nullptr;
        }
        auto it = sparse_.find(id);
        return it == sparse_.end() ? nullptr : &it->second;
    }
    bool contains(std::int32_t id) { return find(id) != nullptr; }
    // Only for an id not yet present; T must test false when empty.
    void insert(std::int32_t id, T value) {
        if (const std::size_t i = slot(id); i != 0) {
            auto& v = id > 0 ? pos_ : neg_;
            // Doubling keeps the cost of ascending ids low, and dense_ caps it. Starting empty, id
            // 1 resizes to 2 elements and id 2 to 4. The i + 1 term covers an id that skips past
            // twice the current size.
            if (i >= v.size()) v.resize(std::max(i + 1, std::min(2 * v.size(), dense_)));
            v[i] = value;
            return;
        }
        sparse_.emplace(id, value);
    }

private:
    // The index in a flat array, or 0 when the id is kept in the map.
    std::size_t slot(std::int32_t id) const {
        // Widened to 64 bits before the sign is flipped, because the lowest 32-bit value has no
        // positive counterpart in 32 bits. Id 0 ends up as slot 0 and is therefore looked up in
        // the map.
        const std::int64_t a = id < 0 ? -std::int64_t{id} : std::int64_t{id};
        return a > 0 && static_cast<std::uint64_t>(a) < dense_ ? static_cast<std::size_t>(a) : 0;
    }
    std::size_t dense_;
    std::vector<T> pos_, neg_;
    std::map<std::int32_t, T> sparse_;
};

// A reference waiting for its target: the slot to patch, the id it names and the offset of the
// reference record for error messages. The slot is held as node and index because an array's item
// storage can move while it grows.
struct Fixup {
    Node* holder;
    std::uint32_t index;
    std::int32_t id;
    std::size_t offset;
};

// An object or array whose slots are still being read. next is the slot to fill now and count is
// where the frame is complete. For arrays, count is the declared length, as the item vector starts
// empty and grows.
struct Frame {
    Node* node; // a ClassNode or an ArrayNode
    std::size_t count;
    std::size_t next;
};

// Holds the state of one parse. Use an instance for a single run: the cursor, the tables and the
// used budget are not reset, and the finished document is moved out.
class Parser {
public:
    Parser(std::span<const std::uint8_t> bytes, const ReadOptions& options)
        : data_(bytes.data()), size_(bytes.size()), limits_(options.limits), schema_(options.schema),
          objects_(bytes.size()), layouts_(bytes.size()) {
        // The allowance grows with the input, while the minimum leaves small inputs enough room
        // for fixed costs such as table entries.
        budget_ = std::max(limits_.minAllocation, limits_.allocationFactor * size_);
    }

    Result<Document> run() {
        if (size_ > limits_.maxInputBytes)
            return Error{"input is " + std::to_string(size_) + " bytes, more than the " +
                             std::to_string(limits_.maxInputBytes) + " allowed",
                         0};
        try {
            if (!header() || !body() || !resolve()) return error_;
        } catch (const std::bad_alloc&) {
            return Error{"out of memory while reading", pos_};
        }
        // The document is a member, so it has to be moved explicitly, and its graph cannot be
        // copied. doc_.root stays valid because moving the graph keeps node addresses.
        return std::move(doc_);
    }

private:
    // ---- failure and memory ----
    bool fail(std::size_t offset, std::string message) {
        // Only the first failure is kept, as it is the one closest to the cause. The constant
        // false result lets callers write "return fail(...)"; helpers that return a pointer call
        // this and then return nullptr.
        if (!failed_) {
            error_ = Error{std::move(message), offset};
            failed_ = true;
        }
        return false;
    }
    bool charge(std::size_t bytes) { return charge(bytes, pos_); }
    // Adds to a running total that is never reduced, so the budget limits the sum of all charges
    // and not the memory held at one moment. Call it before the allocation it stands for, so that
    // an oversized request is refused first.
    bool charge(std::size_t bytes, std::size_t at) {
        used_ += bytes;
        if (used_ > budget_)
            return fail(at, "the graph needs more than " + std::to_string(budget_) + " bytes of memory");
        return true;
    }

    // ---- cursor ----
    std::size_t left() const { return size_ - pos_; }
    // Compares against the bytes left instead of adding n to pos_, so a large n cannot wrap
    // around.
    bool need(std::size_t n, const char* what) {
        if (left() >= n) return true;
        return fail(pos_, std::string("truncated input: ") + what + " needs " + std::to_string(n) +
                              " bytes, " + std::to_string(left()) + " left");
    }
    bool u8(std::uint8_t& v, const char* what) {
        if (!need(1, what)) return false;
        v = data_[pos_++];
        return true;
    }
    // Assembles size bytes with the lowest first, whatever the byte order of the machine: 01 02
    // gives 0x0201, which is 513. size must be at most 8, because the result has 64 bits.
    bool raw(std::uint64_t& v, std::size_t size, const char* what) {
        if (!need(size, what)) return false;
        v = 0;
        for (std::size_t i = 0; i < size; ++i)
            v |= std::uint64_t{data_[pos_ + i]} << (8 * i);
        pos_ += size;
        return true;
    }
    bool i32(std::int32_t& v, const char* what) {
        std::uint64_t b;
        if (!raw(b, 4, what)) return false;
        // Goes through the unsigned 32-bit type so that the sign bit is kept: bytes FF FF FF FF
        // give -1, not 4294967295.
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(b));
        return true;
    }
    // A length-prefixed UTF-8 string: 1 to 5 prefix bytes, minimal, at most 2^31-1, within `max` and the
    // input.
    bool lps(std::string& out, std::size_t max, const char* what) {
        const std::size_t start = pos_;
        std::uint32_t length = 0;
        for (int i = 0;; ++i) {
            std::uint8_t b;
            if (!u8(b, what)) return false;
            // The fifth byte is shifted by 28 bits, so only its low three bits fit below 2^31. A
            // continuation bit here would announce a sixth byte and is refused.
            if (i == 4) {
                if (b & 0x80) return fail(start, std::string(what) + ": length prefix longer than 5 bytes");
                if (b > 0x07) return fail(start, std::string(what) + ": length above 2147483647");
            }
            // Seven bits per byte, lowest group first. Bytes AC 02 give 0x2C + (2 << 7) = 44 + 256
            // = 300.
            length |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) {
                // A last byte of 0 after the first adds nothing to the length, so 80 00 is
                // refused: the empty string has the single form 00.
                if (i > 0 && b == 0) return fail(start, std::string(what) + ": length prefix is not minimal");
                break;
            }
        }
        if (length > max)
            return fail(start, std::string(what) + " is " + std::to_string(length) +
                                   " bytes, more than the " + std::to_string(max) + " allowed");
        if (length > left())
            return fail(start, std::string("truncated input: ") + what + " of " + std::to_string(length) +
                                   " bytes, " + std::to_string(left()) + " left");
        // The limit, the bytes left and the budget are all checked before the copy, so a huge
        // prefix in a short input never causes an allocation of that size.
        if (!charge(length)) return false;
        out.assign(reinterpret_cast<const char*>(data_ + pos_), length);
        if (!validUtf8(out)) return fail(start, std::string(what) + " is not valid UTF-8");
        pos_ += length;
        return true;
    }
    // The value keeps its raw bits; floating-point types are not converted here. Boolean is the
    // one type whose content is checked, since any other byte would have no defined meaning as a
    // bool.
    bool primitive(PrimitiveType type, Value& v, const char* what) {
        const std::size_t at = pos_;
        std::uint64_t bits;
        if (!raw(bits, primitiveSize(type), what)) return false;
        if (type == PrimitiveType::Boolean && bits > 1)
            return fail(at, "Boolean value " + std::to_string(bits) + " is neither 0 nor 1");
        v = Value::primitive(type, bits);
        return true;
    }
    bool primitiveType(PrimitiveType& out, std::string_view what) {
        const std::size_t at = pos_;
        std::uint8_t b;
        if (!u8(b, "primitive type")) return false;
        const auto p = static_cast<PrimitiveType>(b);
        // primitiveSize serves as the test for a type that can be read here: a size of 0 means
        // there is no fixed width to pass to raw. The branches below only choose the message.
        if (primitiveSize(p) > 0) {
            out = p;
            return true;
        }
        const std::string w(what);
        if (p == PrimitiveType::Char || p == PrimitiveType::Decimal)
            return fail(at, w + ": unsupported primitive type " + primitiveName(p));
        if (p == PrimitiveType::Null || p == PrimitiveType::String)
            return fail(at, w + ": primitive type " + primitiveName(p) + " is not allowed here");
        return fail(at, w + ": undefined primitive type " + std::to_string(b));
    }

    // ---- ids and tables ----
    bool newObjectId(std::int32_t id, std::size_t at, bool negativeAllowed) {
        if (id == 0) return fail(at, "object id 0 is invalid");
        if (id < 0 && !negativeAllowed)
            return fail(at, "negative object id " + std::to_string(id) + " outside an inline object");
        if (objects_.contains(id)) return fail(at, "duplicate object id " + std::to_string(id));
        return charge(kMapEntryCost);
    }
    // Requires that newObjectId has accepted the id, as insert expects an id not yet present.
    // Holders are registered before their contents are read, so a nested object that repeats its
    // holder's id is caught as a duplicate.
    void registerNode(std::int32_t id, Node* n, std::size_t at) {
        n->setOffset(at);
        objects_.insert(id, n);
    }
    // A library has to be defined earlier in the stream than the class that names it, because the
    // lookup happens at once and is not queued like an object reference.
    bool libraryName(std::int32_t id, std::size_t at, std::string& name) {
        auto it = libraries_.find(id);
        if (it == libraries_.end()) return fail(at, "library id " + std::to_string(id) + " is not defined");
        name = it->second;
        return true;
    }
    bool library() {
        const std::size_t at = pos_;
        std::int32_t id;
        if (!i32(id, "library id")) return false;
        if (id <= 0) return fail(at, "library id " + std::to_string(id) + " is invalid");
        // Libraries have a table of their own, so a library id is compared only with other library
        // ids and never with object ids.
        if (libraries_.count(id)) return fail(at, "duplicate library id " + std::to_string(id));
        std::string name;
        if (!lps(name, limits_.maxNameBytes, "library name") || !charge(kMapEntryCost)) return false;
        libraries_.emplace(id, std::move(name));
        return true;
    }
    // A class of a library named like the system library is a system class.
    static void normaliseLibrary(MemberType& t) {
        // Matched by prefix, so version details after the library name make no difference. Kind
        // and library change together, since a SystemClass declaration carries no library.
        if (t.kind == BinaryType::Class && startsWith(t.library, "mscorlib")) {
            t.kind = BinaryType::SystemClass;
            t.library.clear();
        }
    }

    // ---- declarations ----
    bool memberKind(MemberType& t, const std::string& member) {
        const std::size_t at = pos_;
        std::uint8_t b;
        if (!u8(b, "member kind")) return false;
        if (b > 7) return fail(at, "member '" + member + "': undefined member kind " + std::to_string(b));
        t.kind = static_cast<BinaryType>(b);
        return true;
    }
    // Reads the part of a declaration that depends on its kind: a primitive type byte, a class
    // name, or a class name and library id. Other kinds have nothing more in the stream, so no
    // bytes are consumed.
    bool additionalInfo(MemberType& t, std::string_view what) {
        switch (t.kind) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            return primitiveType(t.prim, what);
        case BinaryType::SystemClass:
            return lps(t.className, limits_.maxNameBytes, "class name");
        case BinaryType::Class: {
            if (!lps(t.className, limits_.maxNameBytes, "class name")) return false;
            const std::size_t at = pos_;
            std::int32_t lib;
            if (!i32(lib, "library id") || !libraryName(lib, at, t.library)) return false;
            normaliseLibrary(t);
            return true;
        }
        default:
            return true;
        }
    }

    // ---- records ----
    ClassNode* classRecord(std::uint8_t type, std::size_t at, bool isInline) {
        const std::size_t idAt = pos_;
        std::int32_t id;
        if (!i32(id, "object id") || !newObjectId(id, idAt, isInline)) return nullptr;
        const ClassLayout* layout = nullptr;
        if (type == static_cast<std::uint8_t>(RecordType::ClassWithId)) {
            const std::size_t metaAt = pos_;
            std::int32_t meta;
            if (!i32(meta, "metadata id")) return nullptr;
            // A ClassWithId record names the id of an earlier object that brought the full
            // metadata. Both objects then share one layout, which the schema check has already
            // seen.
            const ClassLayout* const* found = layouts_.find(meta);
            if (!found) {
                fail(metaAt, "class metadata id " + std::to_string(meta) + " is not defined");
                return nullptr;
            }
            layout = *found;
        } else {
            layout = classMetadata(type, at);
            if (!layout || !charge(kMapEntryCost)) return nullptr;
            // Filed under the id of the object that carries the metadata, for later ClassWithId
            // records. newObjectId has proved the id unique, so it cannot be in this table yet.
            layouts_.insert(id, layout);
        }
        // Covers all member slots at once, because the node is created with every value in place.
        // store therefore charges nothing more for class members.
        if (!charge(sizeof(ClassNode) + layout->members.size() * sizeof(Value))) return nullptr;
        ClassNode* node = doc_.graph.newObject(layout);
        node->setValueType(isInline);
        registerNode(id, node, at);
        return node;
    }

    // Follows the order of the stream: class name, member count, all names, all kinds, all
    // additional information, then the library id for ClassWithMembersAndTypes. The loops cannot
    // be merged, since each group is stored as one block.
    const ClassLayout* classMetadata(std::uint8_t type, std::size_t at) {
        ClassLayout layout;
        if (!lps(layout.name, limits_.maxNameBytes, "class name")) return nullptr;
        const std::size_t countAt = pos_;
        std::int32_t count;
        if (!i32(count, "member count")) return nullptr;
        if (count < 0) {
            fail(countAt, "negative member count " + std::to_string(count));
            return nullptr;
        }
        if (count > limits_.maxMembers) {
            fail(countAt, "member count " + std::to_string(count) + " above the limit of " +
                              std::to_string(limits_.maxMembers));
            return nullptr;
        }
        const auto n = static_cast<std::size_t>(count);
        // Tested before the resize, so the count cannot claim more members than the input could
        // describe. With 10 bytes left, 5 members pass and 6 are refused.
        if (2 * n > left()) { // each member needs a name length and a kind byte at least
            fail(countAt,
                 "truncated input: member count " + std::to_string(count) + " exceeds the bytes left");
            return nullptr;
        }
        if (!charge(sizeof(ClassLayout) + n * sizeof(MemberDecl))) return nullptr;
        layout.members.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t nameAt = pos_;
            std::string& name = layout.members[i].name;
            if (!lps(name, limits_.maxNameBytes, "member name")) return nullptr;
            // Names have to be unique because members are looked up by name. The comparison is
            // quadratic, with maxMembers as its bound.
            for (std::size_t k = 0; k < i; ++k)
                if (layout.members[k].name == name) {
                    fail(nameAt, layout.name + ": duplicate member name '" + name + "'");
                    return nullptr;
                }
        }
        for (auto& m : layout.members)
            if (!memberKind(m.type, m.name)) return nullptr;
        for (auto& m : layout.members)
            if (!additionalInfo(m.type, "member '" + m.name + "'")) return nullptr;
        if (type == static_cast<std::uint8_t>(RecordType::ClassWithMembersAndTypes)) {
            const std::size_t libAt = pos_;
            std::int32_t lib;
            if (!i32(lib, "library id") || !libraryName(lib, libAt, layout.library)) return nullptr;
            if (startsWith(layout.library, "mscorlib")) layout.library.clear();
        }
        // Done before the layout enters the graph, so with a schema no object is built from a
        // class that does not match. The error points at the start of the record.
        if (schema_) {
            const std::string why = schema_->mismatch(layout);
            if (!why.empty()) {
                fail(at, why);
                return nullptr;
            }
        }
        return doc_.graph.addLayout(std::move(layout));
    }

    bool arrayLength(std::int32_t& length) {
        const std::size_t at = pos_;
        if (!i32(length, "array length")) return false;
        if (length < 0) return fail(at, "negative array length " + std::to_string(length));
        if (length > limits_.maxArrayLength)
            return fail(at, "array length " + std::to_string(length) + " above the limit of " +
                                std::to_string(limits_.maxArrayLength));
        return true;
    }

    // Reads the array header and creates an empty node. Primitive items are read here in one go,
    // leaving pending at 0; for other items pending is the number of slots that nextValue still
    // has to fill.
    ArrayNode* arrayRecord(std::uint8_t type, std::size_t at, std::size_t& pending) {
        const std::size_t idAt = pos_;
        std::int32_t id;
        if (!i32(id, "object id") || !newObjectId(id, idAt, false)) return nullptr;
        MemberType item;
        std::int32_t length = 0;
        switch (static_cast<RecordType>(type)) {
        case RecordType::ArraySingleObject:
        case RecordType::ArraySingleString:
            if (!arrayLength(length)) return nullptr;
            item = type == static_cast<std::uint8_t>(RecordType::ArraySingleObject) ? MemberType::object()
                                                                                    : MemberType::string();
            break;
        case RecordType::ArraySinglePrimitive:
            if (!arrayLength(length)) return nullptr;
            item.kind = BinaryType::Primitive;
            if (!primitiveType(item.prim, "array item")) return nullptr;
            break;
        default: { // BinaryArray
            const std::size_t kindAt = pos_;
            std::uint8_t kind;
            if (!u8(kind, "array kind")) return nullptr;
            if (kind != 0) {
                fail(kindAt,
                     "array kind " + std::to_string(kind) + " is not supported (single-dimension only)");
                return nullptr;
            }
            const std::size_t rankAt = pos_;
            std::int32_t rank;
            if (!i32(rank, "array rank")) return nullptr;
            if (rank != 1) {
                fail(rankAt, "array rank " + std::to_string(rank) + " is not supported");
                return nullptr;
            }
            if (!arrayLength(length) || !memberKind(item, "array item") ||
                !additionalInfo(item, "array item"))
                return nullptr;
            break;
        }
        }
        const auto n = static_cast<std::size_t>(length);
        // The length is capped by the bytes left because a short null run can stand for many
        // items: an array may validly be longer than the rest of the input. Items beyond the first
        // estimate are charged as they arrive.
        if (!charge(sizeof(ArrayNode) + std::min(n, left()) * sizeof(Value))) return nullptr;
        ArrayNode* node = doc_.graph.newArray(std::move(item), 0);
        registerNode(id, node, at);
        auto& items = node->items();
        if (node->itemType().kind == BinaryType::Primitive) {
            const PrimitiveType p = node->itemType().prim;
            // Primitive items have no short form, so the full size must be present. This check
            // comes before the reserve and bounds it by the input.
            if (n * primitiveSize(p) > left()) {
                fail(pos_, "truncated input: " + std::to_string(n) + " items of " + primitiveName(p) +
                               " need " + std::to_string(n * primitiveSize(p)) + " bytes, " +
                               std::to_string(left()) + " left");
                return nullptr;
            }
            items.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                Value v;
                if (!primitive(p, v, "array item")) return nullptr;
                items.push_back(v);
            }
            pending = 0;
        } else {
            items.reserve(std::min(n, left()));
            pending = n;
        }
        return node;
    }

    StringNode* stringRecord(std::size_t at) {
        const std::size_t idAt = pos_;
        std::int32_t id;
        if (!i32(id, "object id") || !newObjectId(id, idAt, false)) return nullptr;
        std::string s;
        if (!lps(s, limits_.maxStringBytes, "string") || !charge(sizeof(StringNode))) return nullptr;
        StringNode* node = doc_.graph.newString(std::move(s));
        registerNode(id, node, at);
        return node;
    }

    // ---- stream ----
    bool header() {
        // The header takes 17 bytes: the record type at offset 0, then root id, header id, major
        // and minor version at 1, 5, 9 and 13. The fixed offsets in the messages below come from
        // this. The header id is read but not checked.
        std::uint8_t first;
        if (!u8(first, "stream header")) return false;
        if (first != 0)
            return fail(0, "not a serialization stream: first byte " + hexByte(first) + ", expected 0x00");
        std::int32_t headerId, major, minor;
        if (!i32(rootId_, "root id") || !i32(headerId, "header id") || !i32(major, "major version") ||
            !i32(minor, "minor version"))
            return false;
        if (rootId_ <= 0) return fail(1, "root id " + std::to_string(rootId_) + " is invalid");
        if (major != 1) return fail(9, "major version " + std::to_string(major) + ", expected 1");
        if (minor != 0) return fail(13, "minor version " + std::to_string(minor) + ", expected 0");
        return true;
    }

    static bool isClassRecord(std::uint8_t t) {
        return t == static_cast<std::uint8_t>(RecordType::ClassWithId) ||
               t == static_cast<std::uint8_t>(RecordType::SystemClassWithMembersAndTypes) ||
               t == static_cast<std::uint8_t>(RecordType::ClassWithMembersAndTypes);
    }
    // The range test relies on the record types from ArraySinglePrimitive to ArraySingleString
    // having consecutive numbers.
    static bool isArrayRecord(std::uint8_t t) {
        return t == static_cast<std::uint8_t>(RecordType::BinaryArray) ||
               (t >= static_cast<std::uint8_t>(RecordType::ArraySinglePrimitive) &&
                t <= static_cast<std::uint8_t>(RecordType::ArraySingleString));
    }
    static std::string recordName(std::uint8_t t) {
        const char* n = recordTypeName(t);
        return n ? "record type " + std::to_string(t) + " (" + n + ")"
                 : "undefined record type " + std::to_string(t);
    }

    // Passes on a null node as failure, whose error is already recorded. A class without members
    // gets no frame, as there is nothing left to read for it.
    bool pushClass(ClassNode* c) {
        if (!c) return false;
        if (!c->values().empty()) stack_.push_back({c, c->values().size(), 0});
        return true;
    }
    bool pushArray(ArrayNode* a, std::size_t pending) {
        if (!a) return false;
        if (pending > 0) stack_.push_back({a, pending, 0});
        return true;
    }

    bool topLevelRecord() {
        const std::size_t at = pos_;
        std::uint8_t t;
        if (!u8(t, "record type")) return false;
        if (t == static_cast<std::uint8_t>(RecordType::BinaryLibrary)) return library();
        if (t == static_cast<std::uint8_t>(RecordType::MessageEnd)) {
            ended_ = true;
            return true;
        }
        // At the top level an object is not inline, so it needs a positive id and can be the
        // target of references.
        if (isClassRecord(t)) return pushClass(classRecord(t, at, false));
        if (isArrayRecord(t)) {
            std::size_t pending = 0;
            ArrayNode* a = arrayRecord(t, at, pending);
            return pushArray(a, pending);
        }
        if (t == static_cast<std::uint8_t>(RecordType::BinaryObjectString))
            return stringRecord(at) != nullptr;
        if (t == static_cast<std::uint8_t>(RecordType::SystemClassWithMembers) ||
            t == static_cast<std::uint8_t>(RecordType::ClassWithMembers))
            return fail(at, recordName(t) + " carries no member types and is not supported");
        return fail(at, recordName(t) + " is not allowed at the top level");
    }

    // Describes the slot at f.next for messages. It uses only node and next, so resolve can pass a
    // temporary frame with a count of 0.
    std::string slotName(const Frame& f) const {
        if (const ClassNode* c = f.node->asClass())
            return "member '" + c->layout().members[f.next].name + "' of class " + c->className();
        return "item " + std::to_string(f.next) + " of an array of " +
               f.node->asArray()->itemType().describe();
    }
    static const MemberType& slotType(const Node* holder, std::size_t index) {
        if (const ClassNode* c = holder->asClass()) return c->layout().members[index].type;
        return holder->asArray()->itemType();
    }
    // Class slots already exist and are overwritten, while array items are appended and charged
    // one by one. next moves only after the value is in place, so it matches the array's size
    // while the array is being filled.
    bool store(Frame& f, Value v) {
        if (ClassNode* c = f.node->asClass()) {
            c->values()[f.next] = v;
        } else {
            if (!charge(sizeof(Value))) return false;
            f.node->asArray()->items().push_back(v);
        }
        ++f.next;
        return true;
    }

    // Reads the next member value or array item of the innermost open object.
    bool nextValue() {
        Frame& f = stack_.back();
        // Refers to the holder's layout or array node and not to the frame, so it remains usable
        // when the stack grows.
        const MemberType& t = slotType(f.node, f.next);
        const bool inArray = f.node->kind() == NodeKind::Array;
        // A slot declared primitive holds only the value's bytes, with no record type in front, so
        // it has to be handled before the record byte is read.
        if (t.kind == BinaryType::Primitive) {
            Value v;
            return primitive(t.prim, v, "primitive value") && store(f, v);
        }
        const std::size_t at = pos_;
        std::uint8_t r;
        if (!u8(r, "record type")) return false;
        const auto rt = static_cast<RecordType>(r);
        // Three widening groups: an Object slot takes anything, a class slot also admits Object,
        // and an array slot admits both. This is a first filter by record type; slotAccepts makes
        // the exact decision once the node's class or item type is known.
        const bool objectSlot = t.kind == BinaryType::Object;
        const bool classSlot = objectSlot || t.kind == BinaryType::Class || t.kind == BinaryType::SystemClass;
        const bool arraySlot = classSlot || t.kind == BinaryType::ObjectArray ||
                               t.kind == BinaryType::StringArray || t.kind == BinaryType::PrimitiveArray;
        switch (rt) {
        case RecordType::BinaryLibrary:
            // A library record may stand in front of a value. No slot is filled and next stays
            // put, so the following call reads the value for the same slot.
            return library();
        case RecordType::ObjectNull:
            return store(f, Value::null());
        case RecordType::ObjectNullMultiple256:
        case RecordType::ObjectNullMultiple: {
            if (!inArray) return fail(at, recordName(r) + " is not allowed as " + slotName(f));
            const std::size_t countAt = pos_;
            std::uint64_t count;
            if (!raw(count, rt == RecordType::ObjectNullMultiple ? 4 : 1, "null count")) return false;
            if (rt == RecordType::ObjectNullMultiple && count > 0x7FFFFFFF)
                return fail(countAt, "negative null count");
            if (count == 0) return fail(countAt, "null run of length 0");
            // The run must end within the array. With 10 items declared and 4 read, a run of 6 is
            // accepted and one of 7 fails.
            if (count > f.count - f.next)
                return fail(countAt, "null run of " + std::to_string(count) + " overshoots the array (" +
                                         std::to_string(f.count - f.next) + " items left)");
            if (!charge(count * sizeof(Value), at)) return false;
            auto& items = f.node->asArray()->items();
            items.insert(items.end(), count, Value::null());
            f.next += count;
            return true;
        }
        case RecordType::MemberReference: {
            const std::size_t idAt = pos_;
            std::int32_t id;
            if (!i32(id, "reference id")) return false;
            if (id <= 0) return fail(idAt, "reference to invalid object id " + std::to_string(id));
            if (!charge(sizeof(Fixup))) return false;
            // Queued before store moves next on, so the index is that of the slot being filled.
            // The null stored below keeps later items in position until resolve replaces it.
            fixups_.push_back({f.node, static_cast<std::uint32_t>(f.next), id, at});
            return store(f, Value::null());
        }
        case RecordType::BinaryObjectString: {
            if (!objectSlot && t.kind != BinaryType::String)
                return fail(at,
                            "a string is not allowed as " + slotName(f) + " (declared " + t.describe() + ")");
            StringNode* s = stringRecord(at);
            return s && store(stack_.back(), Value::ref(s));
        }
        case RecordType::MemberPrimitiveTyped: {
            if (!objectSlot)
                return fail(at, recordName(r) + " is not allowed as " + slotName(f) + " (declared " +
                                    t.describe() + ")");
            PrimitiveType p;
            Value v;
            // The typed primitive goes straight into the slot as a value. It has no object id, so
            // no reference can point to it.
            return primitiveType(p, "typed primitive") && primitive(p, v, "typed primitive") && store(f, v);
        }
        case RecordType::MessageEnd:
            return fail(at, "the stream ends before " + slotName(f) + " was read");
        default:
            break;
        }
        const bool isClass = isClassRecord(r);
        const bool isArray = isArrayRecord(r);
        if (!(isClass && classSlot) && !(isArray && arraySlot))
            return fail(at, recordName(r) + " is not allowed as " + slotName(f) + " (declared " +
                                t.describe() + ")");
        // Checked before the nested record is read. Holders stay on the stack until their contents
        // are complete, so its size is the current depth: with a limit of 2, a third level fails.
        if (stack_.size() + 1 > limits_.maxDepth)
            return fail(at, "objects nested deeper than " + std::to_string(limits_.maxDepth));
        // The slot is named only on failure; the frame index is kept because reads below may grow the stack.
        const std::size_t holderIndex = stack_.size() - 1;
        Node* n = nullptr;
        std::size_t pending = 0;
        if (isClass)
            n = classRecord(r, at, true);
        else
            n = arrayRecord(r, at, pending);
        if (!n) return false;
        // The first call asks only for the answer; the text is built by a second call on failure,
        // which keeps the normal path free of string work.
        if (!slotAccepts(t, *n)) {
            std::string why;
            slotAccepts(t, *n, &why);
            return fail(at,
                        slotName(stack_[holderIndex]) + " is declared " + t.describe() + ", found " + why);
        }
        // The reads above may have grown the stack's storage: look the frame up again.
        if (!store(stack_.back(), Value::ref(n))) return false;
        // The node is stored in its holder before its own frame is pushed, since store works on
        // the top of the stack. From here the new object's slots are read first, and the holder
        // continues after that frame is popped.
        return isClass ? pushClass(n->asClass()) : pushArray(n->asArray(), pending);
    }

    // Each round reads one record or value, or drops one finished frame. A new top-level record is
    // read only when the stack is empty, so the end record is accepted only when no object is left
    // half filled.
    bool body() {
        while (!ended_) {
            if (stack_.empty()) {
                if (!topLevelRecord()) return false;
                continue;
            }
            if (stack_.back().next >= stack_.back().count) {
                stack_.pop_back();
                continue;
            }
            if (!nextValue()) return false;
        }
        if (left() > 0 && !limits_.allowTrailingBytes)
            return fail(pos_, std::to_string(left()) + " bytes after the end record");
        return true;
    }

    // Runs after the body because references may point forwards. Patching comes first, then the
    // root, then the cycle check, which would overlook loops if queued slots were still null.
    bool resolve() {
        for (const Fixup& f : fixups_) {
            Node* const* found = objects_.find(f.id);
            if (!found) return fail(f.offset, "reference to undefined object id " + std::to_string(f.id));
            Node* target = *found;
            // An inline object belongs to the one slot that holds it, so sharing it through a
            // reference is refused.
            if (const ClassNode* c = target->asClass(); c && c->isValueType())
                return fail(f.offset,
                            "reference to object id " + std::to_string(f.id) + ", which was written inline");
            const MemberType& t = slotType(f.holder, f.index);
            std::string why;
            // The target's type was unknown when the reference was read, so the check against the
            // declared slot type takes place here, as nextValue does it for nested records.
            if (!slotAccepts(t, *target) && !slotAccepts(t, *target, &why))
                return fail(f.offset, slotName({f.holder, 0, f.index}) + " is declared " + t.describe() +
                                          ", refers to object id " + std::to_string(f.id) + ", " + why);
            const Value v = Value::ref(target);
            if (ClassNode* c = f.holder->asClass())
                c->values()[f.index] = v;
            else
                f.holder->asArray()->items()[f.index] = v;
        }
        Node* const* root = objects_.find(rootId_);
        if (!root) return fail(1, "root object id " + std::to_string(rootId_) + " is not defined");
        doc_.root = *root;
        // The schema fixes the class of the root as well. The classes of other objects were
        // compared with it when their metadata was read.
        if (schema_) {
            const ClassNode* c = doc_.root->asClass();
            if (!c) return fail(doc_.root->offset(), "the root is not an object");
            if (!sameTypeName(c->className(), schema_->rootClass()))
                return fail(c->offset(),
                            "the root is of class " + c->className() + ", expected " + schema_->rootClass());
        }
        return limits_.allowCycles || acyclic();
    }

    // Depth-first walk from the root with an explicit stack; a node met again while still open closes a loop.
    bool acyclic() {
        struct Step {
            Node* node;
            std::size_t index;
        };
        std::vector<Step> walk{{doc_.root, 0}};
        doc_.root->setWalkMark(1);
        while (!walk.empty()) {
            Step& s = walk.back();
            const std::vector<Value>* values = nullptr;
            if (const ClassNode* c = s.node->asClass()) values = &c->values();
            if (const ArrayNode* a = s.node->asArray()) values = &a->items();
            // Strings have no values and are closed at once. Arrays and objects are closed only
            // after their last slot, so an open mark always means the node is on the current path.
            if (!values || s.index >= values->size()) {
                s.node->setWalkMark(2);
                walk.pop_back();
                continue;
            }
            // The index moves on before a child is pushed, because push_back may move the steps
            // and leave s dangling. On return the walk then continues with the next slot.
            const Value& v = (*values)[s.index++];
            if (!v.isNode()) continue;
            Node* n = v.node();
            if (n->walkMark() == 1)
                return fail(n->offset(), "reference cycle through the object at this offset");
            if (n->walkMark() == 0) {
                n->setWalkMark(1);
                walk.push_back({n, 0});
            }
        }
        return true;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    // A reference and, below it, a pointer into the caller's options; neither is copied, so the
    // options must outlive the parser.
    const Limits& limits_;
    const Schema* schema_;
    std::size_t budget_ = 0;
    std::size_t used_ = 0;
    // Tells fail whether error_ already holds the first failure.
    bool failed_ = false;
    bool ended_ = false;
    Error error_;
    std::int32_t rootId_ = 0;
    Document doc_;
    IdTable<Node*> objects_;
    IdTable<const ClassLayout*> layouts_;
    // Few per stream; ordered for the same reason as the id tables' maps.
    std::map<std::int32_t, std::string> libraries_;
    std::vector<Fixup> fixups_;
    std::vector<Frame> stack_;
};

} // namespace

// Turns exceptions into error results: run handles running out of memory with the current offset,
// and the handlers here catch what is thrown outside it or is of another standard type, where no
// offset is known.
Result<Document> read(std::span<const std::uint8_t> bytes, const ReadOptions& options) {
    try {
        return Parser(bytes, options).run();
    } catch (const std::bad_alloc&) {
        return Error{"out of memory while reading", Error::kNoOffset};
    } catch (const std::exception& e) {
        return Error{std::string("cannot read: ") + e.what(), Error::kNoOffset};
    }
}

} // namespace engine::serial
