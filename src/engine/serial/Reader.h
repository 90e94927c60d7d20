#pragma once
// Reads a binary object stream from untrusted bytes into a Graph. Bounds every length and count by the bytes
// left and by Limits, accepts only the records that may stand at each point, resolves references after the
// end record, and returns the first problem with its byte offset. It never throws and never recurses.
#include "engine/serial/Graph.h"
#include "engine/serial/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine::serial {

struct Limits {
    std::size_t maxInputBytes = 1 << 20;
    std::size_t maxNameBytes = 1024;   // class, member and library names
    std::size_t maxStringBytes = 1024; // string objects
    std::int32_t maxMembers = 64;
    std::int32_t maxArrayLength = 65536;
    std::size_t maxDepth = 8;              // nesting of inline records (a top-level record is depth 1)
    std::size_t allocationFactor = 16;     // memory for the graph: at most this many times the input size ...
    std::size_t minAllocation = 64 * 1024; // ... but never less than this
    bool allowTrailingBytes = false;       // bytes after the end record
    bool allowCycles = false;              // reference cycles reachable from the root
};

// The classes a stream may hold, each with exactly these members (any order, matched by name) declared with
// these types. Library names are not compared, and generic arguments are compared without their libraries.
class Schema {
public:
    explicit Schema(std::string rootClass, std::vector<ClassLayout> classes = {});
    void add(ClassLayout layout) { classes_.push_back(std::move(layout)); }

    const std::string& rootClass() const { return root_; }
    const ClassLayout* find(std::string_view className) const;
    // Why the layout read from a stream does not fit; empty when it does.
    std::string mismatch(const ClassLayout& found) const;

private:
    std::string root_;
    std::vector<ClassLayout> classes_;
};

struct ReadOptions {
    Limits limits;
    const Schema* schema = nullptr; // nullptr: any class is accepted
};

struct Document {
    Graph graph;
    Node* root = nullptr;

    // The root as an object of the given class (any class when empty).
    Result<const ClassNode*> rootObject(std::string_view className = {}) const;
};

Result<Document> read(std::span<const std::uint8_t> bytes, const ReadOptions& options = {});

} // namespace engine::serial
