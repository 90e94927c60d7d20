#pragma once
// The save file's classes as the format stores them, and SAVED_DATA as an object graph of those classes.
// Needs nothing but the format module, so the format's tests, benchmarks and fuzzers build their saves from
// exactly what the game writes.
#include "engine/serial/Graph.h"
#include "engine/serial/Reader.h"
#include "engine/serial/Result.h"
#include "game/save/SavedData.h"

#include <string_view>

namespace COM::HALVORIN::QV {

inline constexpr const char* kSavedDataClass = "COM.HALVORIN.QV.SAVED_DATA";
inline constexpr const char* kSavedMonsterClass = "COM.HALVORIN.QV.SAVED_MONSTER";
inline constexpr const char* kInfoClass = "COM.HALVORIN.QV.INFO";
inline constexpr const char* kClassesEnum = "COM.HALVORIN.QV.CLASSES";

// The five classes in the declared member order of the records; the order is what the file carries.
struct SaveLayouts {
    engine::serial::ClassLayout data, monster, info, classes, list;
};
// The classes as a writer whose library is called `library` declares them.
SaveLayouts SaveLayoutsFor(std::string_view library);
// The game's own: library kSaveLibraryName.
const SaveLayouts& SavedDataLayouts();
// What a save may hold: exactly these classes, rooted at SAVED_DATA.
const engine::serial::Schema& SavedDataSchema();

// `data` as nodes of `graph` declared with `layouts` (members are set by name, so any member order works).
// One node per distinct INFO, so records shared by monsters stay shared; a null monster is a null slot.
engine::serial::Result<engine::serial::ClassNode*>
BuildSavedDataGraph(engine::serial::Graph& graph, const SAVED_DATA& data,
                    const SaveLayouts& layouts = SavedDataLayouts());

} // namespace COM::HALVORIN::QV
