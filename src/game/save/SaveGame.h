#pragma once
// The controller's side of the saved game, as free functions over its fields (used by Save and the resume
// routine, and by tests and benchmarks that need the record without the file).
#include "game/save/SavedData.h"

namespace COM::HALVORIN::QV {

class GameController;

// The record Save writes: the running totals and one SAVED_MONSTER per live monster of _allMonsters, in list
// order, each holding its controller's own INFO (not a copy). Objects that are gone or carry no
// MonsterController are left out.
SAVED_DATA CollectSavedData(const GameController& c);

// Copies a read record's totals into the controller and refreshes the labels they show in.
void RestoreSavedTotals(GameController& c, const SAVED_DATA& data);

} // namespace COM::HALVORIN::QV
