#include "game/save/CommonSaveStream.h"

#include "engine/serial/Encoding.h"
#include "game/save/SaveRules.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace COM::HALVORIN::QV {

namespace s = engine::serial;

namespace {

// The common writer's fixed ids: the root, the game's library, the list and its item array.
constexpr std::int32_t kRootId = 1;
constexpr std::int32_t kLibraryId = 2;
constexpr std::int32_t kListId = 3;
constexpr std::int32_t kArrayId = 4;
// The general reader's memory charges that are not sizes of public types (an id table entry, a pending
// reference), taken generously: the estimate must never fall below what the reader counts.
constexpr std::size_t kIdCost = 64;
constexpr std::size_t kFixupCost = 32;
constexpr std::size_t kMaxMembers = 10;
// Above the longest class, member or library name the game writes (the list's type name, about 130 bytes).
constexpr std::size_t kLongestName = 256;

using Bytes = std::vector<std::uint8_t>;

// The common writer names one library, the game's, by the id it always gets.
s::Result<std::int32_t> gameLibrary(const std::string&) {
    return kLibraryId;
}

// What follows the object id in a record that declares `l` with its member types.
Bytes metadata(const s::ClassLayout& l) {
    Bytes out;
    (void)s::putClassMetadata(out, l, gameLibrary); // the game's own names are valid UTF-8
    return out;
}

struct Expected {
    Bytes header, library, data, list, arrayHead, arrayItem, monster, info, classes;
};

// The bytes the common writer puts around the values, built by the writer's own encoding.
Expected expectedFor(const SaveLayouts& l) {
    using RT = s::RecordType;
    const auto record = [](RT type, std::int32_t id) {
        Bytes out{static_cast<std::uint8_t>(type)};
        s::putI32(out, id);
        return out;
    };
    const auto append = [](Bytes out, const Bytes& more) {
        out.insert(out.end(), more.begin(), more.end());
        return out;
    };
    Expected e;
    s::putHeader(e.header, kRootId);
    e.library = record(RT::BinaryLibrary, kLibraryId);
    (void)s::putLps(e.library, kSaveLibraryName, "library name");
    e.data = append(record(RT::ClassWithMembersAndTypes, kRootId), metadata(l.data));
    e.list = append(record(RT::SystemClassWithMembersAndTypes, kListId), metadata(l.list));
    e.arrayHead = record(RT::BinaryArray, kArrayId);
    s::putU8(e.arrayHead, 0); // single dimension, lower bound 0
    s::putI32(e.arrayHead, 1);
    const s::MemberType item = s::MemberType::classType(l.monster.name, l.monster.library);
    s::putU8(e.arrayItem, static_cast<std::uint8_t>(item.kind));
    (void)s::putTypeInfo(e.arrayItem, item, gameLibrary);
    e.monster = metadata(l.monster);
    e.info = metadata(l.info);
    e.classes = metadata(l.classes);
    return e;
}

class In {
public:
    explicit In(std::span<const std::uint8_t> b) : p_(b.data()), n_(b.size()) {}
    std::size_t left() const { return n_ - at_; }
    bool take(const Bytes& bytes) {
        if (left() < bytes.size() || std::memcmp(p_ + at_, bytes.data(), bytes.size()) != 0) return false;
        at_ += bytes.size();
        return true;
    }
    bool u8(std::uint8_t& v) {
        if (left() < 1) return false;
        v = p_[at_++];
        return true;
    }
    bool i32(std::int32_t& v) {
        if (left() < 4) return false;
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= std::uint32_t{p_[at_ + i]} << (8 * i);
        at_ += 4;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool f32(float& v) {
        std::int32_t bits;
        if (!i32(bits)) return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }
    // A string's text: a minimal length prefix of one or two bytes, at most `max` bytes of valid UTF-8.
    bool text(std::string_view& v, std::size_t max) {
        std::uint8_t b0, b1 = 0;
        if (!u8(b0)) return false;
        std::size_t length = b0 & 0x7F;
        if (b0 & 0x80) {
            if (!u8(b1) || (b1 & 0x80) || b1 == 0) return false;
            length |= std::size_t{b1} << 7;
        }
        if (length > max || length > left()) return false;
        v = std::string_view(reinterpret_cast<const char*>(p_ + at_), length);
        at_ += length;
        return s::validUtf8(v);
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
};

// Object ids met so far, in flat arrays up to a bound tied to the input size (an id above it ends the quick
// read). Each entry says what the id stands for.
class Ids {
public:
    static constexpr std::uint32_t kFree = 0, kOther = 1;
    static std::uint32_t monster(std::size_t k) { return static_cast<std::uint32_t>(2 + 2 * k); }
    static std::uint32_t info(std::size_t k) { return static_cast<std::uint32_t>(3 + 2 * k); }

    explicit Ids(std::size_t inputBytes) : bound_(inputBytes) {}
    bool claim(std::int32_t id, std::uint32_t what) {
        if (id == 0) return false;
        auto& table = id > 0 ? positive_ : negative_;
        const std::int64_t a = id > 0 ? std::int64_t{id} : -std::int64_t{id};
        if (static_cast<std::uint64_t>(a) > bound_) return false;
        const auto i = static_cast<std::size_t>(a);
        if (i >= table.size()) table.resize(std::min(std::max(i + 1, 2 * table.size()), bound_ + 1), kFree);
        if (table[i] != kFree) return false;
        table[i] = what;
        return true;
    }
    std::uint32_t of(std::int32_t id) const {
        if (id <= 0 || static_cast<std::size_t>(id) >= positive_.size()) return kFree;
        return positive_[static_cast<std::size_t>(id)];
    }

private:
    std::size_t bound_;
    std::vector<std::uint32_t> positive_, negative_;
};

// A monster record as read (its name still a view into the input) and where its INFO is.
struct Monster {
    std::string_view name;
    Shared<SAVED_MONSTER> saved;
    std::int32_t infoId;
    bool listed = false;
};

struct Info {
    Shared<INFO> read;
    bool checked = false;
};

} // namespace

std::optional<SAVED_DATA> DecodeCommonSavedData(std::span<const std::uint8_t> bytes,
                                                const SaveLayouts& layouts, const s::Limits& limits) {
    static const Expected x = expectedFor(layouts);
    if (bytes.size() > kMaxSaveFileBytes || bytes.size() > limits.maxInputBytes ||
        limits.allowTrailingBytes || limits.maxDepth < 2 ||
        limits.maxMembers < static_cast<std::int32_t>(kMaxMembers) || limits.maxNameBytes < kLongestName)
        return std::nullopt;
    const std::size_t maxStringBytes = limits.maxStringBytes;
    const std::size_t memoryBudget = std::max(limits.minAllocation, limits.allocationFactor * bytes.size());
    In in(bytes);
    Ids ids(bytes.size());
    std::size_t memory = 0; // what the general reader would charge, estimated from above
    const auto classNode = [](std::size_t members) {
        return sizeof(s::ClassNode) + members * sizeof(s::Value);
    };
    const auto layoutCost = [](const Bytes& meta) {
        return meta.size() + kIdCost + sizeof(s::ClassLayout) + kMaxMembers * sizeof(s::MemberDecl);
    };

    // Header, library, the root with its nine numbers and its list, the list, its item array.
    if (!in.take(x.header) || !in.take(x.library) || !in.take(x.data)) return std::nullopt;
    memory +=
        x.library.size() + kIdCost + layoutCost(x.data) + kIdCost + classNode(layouts.data.members.size());
    SAVED_DATA out;
    std::int32_t listRef;
    std::uint8_t t;
    if (!in.f32(out.HP) || !in.f32(out.MAX_HP) || !in.i32(out.GOLD) || !in.i32(out.WAVES) ||
        !in.f32(out.DAMAGE) || !in.f32(out.RADIUS) || !in.f32(out.FIRE_RATE) || !in.i32(out.SCORE) ||
        !in.i32(out.KILLED) || !in.u8(t) || t != 0x09 || !in.i32(listRef) || listRef != kListId)
        return std::nullopt;
    if (!in.take(x.list)) return std::nullopt;
    memory += kFixupCost + layoutCost(x.list) + kIdCost + classNode(layouts.list.members.size());
    std::int32_t itemsRef, size, version, capacity;
    if (!in.u8(t) || t != 0x09 || !in.i32(itemsRef) || itemsRef != kArrayId || !in.i32(size) ||
        !in.i32(version) || !in.take(x.arrayHead) || !in.i32(capacity) || !in.take(x.arrayItem))
        return std::nullopt;
    (void)version;
    if (capacity < 0 || size < 0 || size > capacity || capacity > limits.maxArrayLength) return std::nullopt;
    memory += kFixupCost + kIdCost + sizeof(s::ArrayNode) +
              2 * static_cast<std::size_t>(capacity) * sizeof(s::Value);
    if (!ids.claim(kRootId, Ids::kOther) || !ids.claim(kListId, Ids::kOther) ||
        !ids.claim(kArrayId, Ids::kOther))
        return std::nullopt;

    // The list's slots: a reference per monster, then nulls to the capacity.
    std::vector<std::int32_t> listed;
    listed.reserve(static_cast<std::size_t>(size));
    for (std::int32_t slot = 0; slot < capacity;) {
        if (!in.u8(t)) return std::nullopt;
        if (slot < size) {
            std::int32_t id;
            if (t != 0x09 || !in.i32(id) || id <= 0) return std::nullopt;
            listed.push_back(id);
            memory += kFixupCost;
            ++slot;
            continue;
        }
        std::int32_t run = 1;
        if (t == 0x0d) {
            std::uint8_t n;
            if (!in.u8(n)) return std::nullopt;
            run = n;
        } else if (t == 0x0e) {
            if (!in.i32(run)) return std::nullopt;
        } else if (t != 0x0a) {
            return std::nullopt;
        }
        if (run < 1 || run > capacity - slot) return std::nullopt;
        slot += run;
    }

    // The monsters and the records they share, in any order, up to the end record.
    std::vector<Monster> monsters;
    std::vector<Info> infos;
    monsters.reserve(static_cast<std::size_t>(size));
    std::int32_t monsterMeta = 0, infoMeta = 0, enumMeta = 0;
    for (;;) {
        if (!in.u8(t)) return std::nullopt;
        if (t == 0x0b) break;
        std::int32_t id, meta = 0;
        if (!in.i32(id) || id <= 0) return std::nullopt;
        bool isMonster;
        if (t == 0x05) {
            if (!monsterMeta && in.take(x.monster)) {
                monsterMeta = id;
                isMonster = true;
                memory += layoutCost(x.monster);
            } else if (!infoMeta && in.take(x.info)) {
                infoMeta = id;
                isMonster = false;
                memory += layoutCost(x.info);
            } else {
                return std::nullopt;
            }
        } else if (t == 0x01 && in.i32(meta) && meta != 0 && (meta == monsterMeta || meta == infoMeta)) {
            isMonster = meta == monsterMeta;
        } else {
            return std::nullopt;
        }
        if (isMonster) {
            Monster m;
            m.saved = std::make_shared<SAVED_MONSTER>();
            SAVED_MONSTER& sm = *m.saved;
            std::int32_t nameId;
            if (!ids.claim(id, Ids::monster(monsters.size())) || !in.u8(t) || t != 0x06 || !in.i32(nameId) ||
                nameId <= 0 || !ids.claim(nameId, Ids::kOther) || !in.text(m.name, maxStringBytes) ||
                !in.f32(sm.POSITION_X) || !in.f32(sm.POSITION_Y) || !in.f32(sm.POSITION_Z) || !in.u8(t) ||
                t != 0x09 || !in.i32(m.infoId) || m.infoId <= 0 || !in.f32(sm.CURRENT_MOVE_DURATION))
                return std::nullopt;
            memory += 2 * kIdCost + classNode(layouts.monster.members.size()) + sizeof(s::StringNode) +
                      m.name.size() + kFixupCost;
            monsters.push_back(std::move(m));
            continue;
        }
        // An INFO: its class value inline (declared the first time, by reference to that later), then
        // numbers.
        Info info{std::make_shared<INFO>()};
        INFO& read = *info.read;
        std::int32_t valueId, valueMeta, type;
        std::uint8_t king;
        if (!ids.claim(id, Ids::info(infos.size())) || !in.u8(t) || !in.i32(valueId) || valueId >= 0 ||
            !ids.claim(valueId, Ids::kOther))
            return std::nullopt;
        if (t == 0x05 && !enumMeta && in.take(x.classes)) {
            enumMeta = valueId;
            memory += layoutCost(x.classes);
        } else if (!(t == 0x01 && enumMeta && in.i32(valueMeta) && valueMeta == enumMeta)) {
            return std::nullopt;
        }
        if (!in.i32(type) || !in.f32(read.HP) || !in.i32(read.baseGold) || !in.i32(read.baseScore) ||
            !in.f32(read.damage) || !in.f32(read.speed) || !in.f32(read.attackRange) || !in.u8(king) ||
            king > 1)
            return std::nullopt;
        read.type = static_cast<CLASSES>(type);
        read.KING_SIZE = king == 1;
        memory +=
            2 * kIdCost + classNode(layouts.info.members.size()) + classNode(layouts.classes.members.size());
        infos.push_back(std::move(info));
    }
    if (in.left() != 0) return std::nullopt;
    // Leave room for rounding in the estimate; a file near the limit takes the general path.
    if (memory + memory / 4 > memoryBudget) return std::nullopt;

    // Every reference lands on its kind of record; each monster is listed once.
    for (const Monster& m : monsters) {
        const std::uint32_t what = ids.of(m.infoId);
        if (what < 2 || what % 2 != 1) return std::nullopt;
    }
    std::vector<std::size_t> order;
    order.reserve(listed.size());
    for (std::int32_t id : listed) {
        const std::uint32_t what = ids.of(id);
        if (what < 2 || what % 2 != 0) return std::nullopt;
        Monster& m = monsters[(what - 2) / 2];
        if (m.listed) return std::nullopt;
        m.listed = true;
        order.push_back((what - 2) / 2);
    }

    // The content rules, the general path's own: whatever they refuse is the general path's to report.
    if (CheckSavedNumbers(out)) return std::nullopt;
    out.ALL_MONSTERS.reserve(order.size());
    for (std::size_t k : order) {
        Monster& m = monsters[k];
        Info& info = infos[(ids.of(m.infoId) - 3) / 2];
        if (CheckSavedMonster(*m.saved)) return std::nullopt;
        if (!info.checked) {
            if (CheckSavedInfo(*info.read)) return std::nullopt;
            info.checked = true;
        }
        m.saved->PREFAB_NAME = m.name;
        m.saved->INFO = info.read;
        out.ALL_MONSTERS.push_back(std::move(m.saved));
    }
    return out;
}

} // namespace COM::HALVORIN::QV
