/*
 * Turns the graph reachable from a root node into one binary stream, appended to the caller's
 * vector. The write functions wrap a Writer made for a single run, which puts the header, drains a
 * queue of nodes breadth first and closes with the end record. Strings and value-type objects are
 * written where they are held; other objects and arrays are queued on first sight and only
 * referred to, so recursion follows inline nesting alone. One counter numbers objects and
 * libraries alike, so the order in which ids are requested decides the bytes.
 */
#include "engine/serial/Writer.h"

#include "engine/serial/Encoding.h"

#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

namespace engine::serial {
namespace {

// 64 bits wide so that the counter can step past the 32-bit limit and be compared, rather than
// overflow.
constexpr std::int64_t kMaxId = std::numeric_limits<std::int32_t>::max();
// Value-type objects nest inline; a graph whose value types contain themselves would never end.
constexpr int kMaxInlineDepth = 64;

Error fault(std::string message) {
    return Error{std::move(message), Error::kNoOffset};
}

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

    Status run(const Node& root) {
        bool isNew = false;
        // The header holds the root's id, so it is requested first; with a fresh counter it is 1.
        auto rootId = ask(&root, isNew);
        if (!rootId) return rootId.error();
        putHeader(out_, *rootId);
        queue_.push_back(&root);
        // Indexed rather than iterated because topLevel may append to queue_ and reallocate it. A
        // node is queued only when ask has just given it an id, so the look-up below cannot miss
        // and no node is queued twice, even in a cycle.
        for (std::size_t head = 0; head < queue_.size(); ++head) {
            const Node* n = queue_[head];
            const std::int32_t id = ids_.at(n);
            Status s = topLevel(*n, id);
            if (!s) return s;
        }
        u8(static_cast<std::uint8_t>(RecordType::MessageEnd));
        return {};
    }

private:
    // ---- bytes ----
    void u8(std::uint8_t b) { putU8(out_, b); }
    void raw(std::uint64_t bits, std::size_t size) { putRaw(out_, bits, size); }
    void i32(std::int32_t v) { putI32(out_, v); }
    Status lps(std::string_view s, const char* what) { return putLps(out_, s, what); }

    // ---- ids ----
    // Every request advances the counter, also for an object that already has an id, except a repeat of the
    // request just made.
    Result<std::int32_t> ask(const Node* n, bool& isNew) {
        isNew = false;
        // With A as root, requests for B, B, A, C give 2, 2, 1, 4: the second B is a direct repeat
        // and costs nothing, while the return to A uses up 3.
        if (n == last_) return lastId_;
        if (++counter_ > kMaxId) return fault("too many objects");
        auto [it, inserted] = ids_.try_emplace(n, static_cast<std::int32_t>(counter_));
        isNew = inserted;
        last_ = n;
        lastId_ = it->second;
        return it->second;
    }
    // Value objects get negative ids and stay out of ids_, so a node held in two places is written
    // in full each time under a new id. The counter still advances: after id 4 the next value
    // object is -5.
    Result<std::int32_t> askValue(const Node* n) {
        if (++counter_ > kMaxId) return fault("too many objects");
        last_ = n;
        lastId_ = static_cast<std::int32_t>(-counter_);
        return lastId_;
    }
    // The library's id, writing its record first if this is its first use.
    Result<std::int32_t> library(const std::string& name) {
        // A library request leaves last_ alone, so it does not break up a direct repeat in ask.
        for (const auto& [n, id] : libraries_)
            if (n == name) return id;
        if (++counter_ > kMaxId) return fault("too many objects");
        const auto id = static_cast<std::int32_t>(counter_);
        u8(static_cast<std::uint8_t>(RecordType::BinaryLibrary));
        i32(id);
        Status s = lps(name, "library name");
        if (!s) return s.error();
        libraries_.emplace_back(name, id);
        return id;
    }

    // ---- declarations ----
    static Status checkDecl(const MemberType& t, const std::string& where) {
        switch (t.kind) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            if (primitiveSize(t.prim) == 0)
                return fault(where + ": unsupported primitive type " + primitiveName(t.prim));
            return {};
        case BinaryType::Class:
            if (t.library.empty()) return fault(where + ": class type without a library");
            [[fallthrough]];
        case BinaryType::SystemClass:
            if (t.className.empty()) return fault(where + ": class type without a name");
            return {};
        case BinaryType::String:
        case BinaryType::Object:
        case BinaryType::ObjectArray:
        case BinaryType::StringArray:
            return {};
        }
        // Reached only by a kind outside the enumeration; every defined one returns above.
        return fault(where + ": undefined member kind");
    }
    Status additionalInfo(const MemberType& t) {
        return putTypeInfo(out_, t, [this](const std::string& name) { return library(name); });
    }
    // Libraries used by a record go out before the record.
    Status librariesOf(const MemberType& t) {
        if (t.kind != BinaryType::Class) return {};
        auto lib = library(t.library);
        if (!lib) return lib.error();
        return {};
    }

    // ---- records ----
    Status topLevel(const Node& n, std::int32_t id) {
        if (const ClassNode* c = n.asClass()) return classRecord(*c, id, 0);
        if (const ArrayNode* a = n.asArray()) return arrayRecord(*a, id);
        const StringNode* s = n.asString();
        u8(static_cast<std::uint8_t>(RecordType::BinaryObjectString));
        i32(id);
        return lps(s->value, "string");
    }

    Status classRecord(const ClassNode& node, std::int32_t id, int depth) {
        const ClassLayout& layout = node.layout();
        // values() hands out a mutable vector, so its size may have changed since construction;
        // the member loop below indexes it by the layout's count.
        if (node.values().size() != layout.members.size())
            return fault(layout.name + ": member values do not match the class layout");
        // Keyed by the layout's address, not its content: two equal layouts at different addresses
        // are each written out in full.
        auto known = metadata_.find(&layout);
        if (known != metadata_.end()) {
            u8(static_cast<std::uint8_t>(RecordType::ClassWithId));
            i32(id);
            i32(known->second);
        } else {
            if (layout.name.empty()) return fault("class without a name");
            if (!layout.library.empty()) {
                auto lib = library(layout.library);
                if (!lib) return lib.error();
            }
            // All declarations are checked and their libraries written before the record's first
            // byte. A library record started later would land in the middle of this one.
            for (const auto& m : layout.members) {
                Status s = checkDecl(m.type, layout.name + "." + m.name);
                if (!s) return s;
                s = librariesOf(m.type);
                if (!s) return s;
            }
            // Registered before the member values are written, so a value object of the same class
            // nested inside already finds this metadata. The id may be negative when the first
            // object of the class is an inline one.
            metadata_.emplace(&layout, id);
            u8(static_cast<std::uint8_t>(layout.library.empty() ? RecordType::SystemClassWithMembersAndTypes
                                                                : RecordType::ClassWithMembersAndTypes));
            i32(id);
            // Every library it names is out already, so this only looks their ids up.
            Status s =
                putClassMetadata(out_, layout, [this](const std::string& name) { return library(name); });
            if (!s) return s;
        }
        for (std::size_t i = 0; i < layout.members.size(); ++i) {
            const MemberDecl& m = layout.members[i];
            Status s = value(m.type, node.values()[i], depth, [&] { return layout.name + "." + m.name; });
            if (!s) return s;
        }
        return {};
    }

    Status arrayRecord(const ArrayNode& a, std::int32_t id) {
        const MemberType& it = a.itemType();
        const auto& items = a.items();
        // Keeps the length, and with it any run of nulls counted below, within the signed 32-bit
        // field.
        if (items.size() > static_cast<std::size_t>(kMaxId)) return fault("array too long");
        const auto length = static_cast<std::int32_t>(items.size());
        Status s = checkDecl(it, "array item");
        if (!s) return s;
        switch (it.kind) {
        case BinaryType::Object:
        case BinaryType::String:
            u8(static_cast<std::uint8_t>(it.kind == BinaryType::Object ? RecordType::ArraySingleObject
                                                                       : RecordType::ArraySingleString));
            i32(id);
            i32(length);
            break;
        case BinaryType::Primitive:
            u8(static_cast<std::uint8_t>(RecordType::ArraySinglePrimitive));
            i32(id);
            i32(length);
            u8(static_cast<std::uint8_t>(it.prim));
            break;
        // The remaining kinds have no short array record, so they take the general one, which
        // spells out rank, length and item type.
        default:
            s = librariesOf(it);
            if (!s) return s;
            u8(static_cast<std::uint8_t>(RecordType::BinaryArray));
            i32(id);
            u8(0); // single dimension, lower bound 0
            i32(1);
            i32(length);
            u8(static_cast<std::uint8_t>(it.kind));
            s = additionalInfo(it);
            if (!s) return s;
            break;
        }
        const bool primitive = it.kind == BinaryType::Primitive;
        for (std::size_t i = 0; i < items.size();) {
            // Nulls are packed by run length: one takes a single byte, 2 to 255 take two bytes,
            // and 256 or more take five. A null in a primitive array is left to value(), which
            // refuses it.
            if (!primitive && items[i].isNull()) {
                std::size_t run = 1;
                while (i + run < items.size() && items[i + run].isNull())
                    ++run;
                if (run == 1) {
                    u8(static_cast<std::uint8_t>(RecordType::ObjectNull));
                } else if (run < 256) {
                    u8(static_cast<std::uint8_t>(RecordType::ObjectNullMultiple256));
                    u8(static_cast<std::uint8_t>(run));
                } else {
                    u8(static_cast<std::uint8_t>(RecordType::ObjectNullMultiple));
                    i32(static_cast<std::int32_t>(run));
                }
                i += run;
                continue;
            }
            // Items start again at depth 0, since an array is a top-level record however deep its
            // holder was.
            s = value(it, items[i], 0,
                      [&] { return "item " + std::to_string(i) + " of " + it.describe() + "[]"; });
            if (!s) return s;
            ++i;
        }
        return {};
    }

    // Writes one member or item according to its declaration. `where` is a callable so that the
    // text locating the value is built only when there is an error to report.
    template <class Where> Status value(const MemberType& t, const Value& v, int depth, const Where& where) {
        if (t.kind == BinaryType::Primitive) {
            if (!v.isPrimitive() || v.primitiveType() != t.prim)
                return fault(where() + ": value is not a " + primitiveName(t.prim));
            // The type is already in the declaration, so only the bits go out, with no record tag.
            raw(v.bits(), primitiveSize(t.prim));
            return {};
        }
        if (v.isNull()) {
            u8(static_cast<std::uint8_t>(RecordType::ObjectNull));
            return {};
        }
        if (v.isPrimitive()) {
            // An Object slot does not tell which primitive it holds, so the value carries its own
            // type byte; other declarations cannot take a bare primitive.
            if (t.kind != BinaryType::Object || primitiveSize(v.primitiveType()) == 0)
                return fault(where() + ": a primitive cannot stand for " + t.describe());
            u8(static_cast<std::uint8_t>(RecordType::MemberPrimitiveTyped));
            u8(static_cast<std::uint8_t>(v.primitiveType()));
            raw(v.bits(), primitiveSize(v.primitiveType()));
            return {};
        }
        const Node& n = *v.node();
        std::string why;
        if (!slotAccepts(t, n, &why)) return fault(where() + ": declared " + t.describe() + ", holds " + why);
        if (const StringNode* s = n.asString()) {
            bool isNew = false;
            auto id = ask(&n, isNew);
            if (!id) return id.error();
            // The first holder of a string contains its record and later ones refer back to it.
            // Strings therefore never enter the queue, unlike objects and arrays.
            if (!isNew) return reference(*id);
            u8(static_cast<std::uint8_t>(RecordType::BinaryObjectString));
            i32(*id);
            return lps(s->value, "string");
        }
        const ClassNode* c = n.asClass();
        if (c && c->isValueType()) {
            // Depth counts inline levels below the top-level record, whose members are at 0; 64
            // levels fit and the next is refused. Queued objects do not add to it.
            if (depth >= kMaxInlineDepth) return fault(where() + ": value types nested too deeply");
            auto id = askValue(&n);
            if (!id) return id.error();
            return classRecord(*c, *id, depth + 1);
        }
        bool isNew = false;
        auto id = ask(&n, isNew);
        if (!id) return id.error();
        // The reference may go out before the object it names, whose record follows once the queue
        // reaches it.
        if (isNew) queue_.push_back(&n);
        return reference(*id);
    }

    Status reference(std::int32_t id) {
        u8(static_cast<std::uint8_t>(RecordType::MemberReference));
        i32(id);
        return {};
    }

    std::vector<std::uint8_t>& out_;
    std::int64_t counter_ = 0;
    const Node* last_ = nullptr;
    std::int32_t lastId_ = 0;
    std::unordered_map<const Node*, std::int32_t> ids_;
    std::vector<const Node*> queue_;
    std::vector<std::pair<std::string, std::int32_t>> libraries_;
    std::unordered_map<const ClassLayout*, std::int32_t> metadata_;
};

} // namespace

Status write(const Node& root, std::vector<std::uint8_t>& out) {
    // Bytes already in `out` are kept: the new stream goes after them, and on failure the vector
    // is cut back to this length.
    const std::size_t start = out.size();
    Status s;
    try {
        s = Writer(out).run(root);
    } catch (const std::exception& e) {
        s = fault(std::string("cannot write: ") + e.what());
    }
    if (!s) out.resize(start);
    return s;
}

Result<std::vector<std::uint8_t>> write(const Node& root) {
    std::vector<std::uint8_t> out;
    Status s = write(root, out);
    if (!s) return s.error();
    return out;
}

} // namespace engine::serial
