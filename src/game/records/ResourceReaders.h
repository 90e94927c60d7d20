#pragma once
// Readers of the two resource texts: the wave table ("waves1", ...) and the upgrade tables ("upgrades").
//
// Keys are matched by their exact, case-sensitive names; unknown keys are ignored. An absent key (or a JSON
// null) leaves its field at zero/false, an absent list is empty and an absent record is a record of zeros.
//
// Faults never throw and never crash:
// - a text that is not JSON, or whose root is not an object: one error line naming the text (with the
//   parser's byte position and message for a syntax error) and an empty root record;
// - a value of the wrong JSON type anywhere below the root (a string for an integer, 2.5 for an integer
//   field, a number beyond the 32-bit range, an object where a list belongs, a number where a record
//   belongs, ...): that value reads as its zero (0, false, empty list, record of zeros; list elements too,
//   so lists keep the file's length) and the text gets one warning line with the count of such values and
//   the path of the first;
// - an upgrade table whose `values` and `costs` differ in length: the longer list is cut to the shorter,
//   with one warning line per table, so the two always stay parallel;
// - an upgrade step whose cost is negative, not finite or beyond the int range, or whose value is not finite:
//   that step is dropped from both lists, with one warning line per step;
// - a monster stats record with a field outside the ranges of ClampInfo (game/records/Bounds.h): the field
//   is clamped, with one warning line per record.
#include "game/records/Records.h"

#include <string_view>

namespace COM::HALVORIN::QV {

// `name` is only used in log lines (the resource's name, e.g. "waves1"). The result is never null.
Shared<WAVES> ReadWaves(std::string_view text, std::string_view name);
Shared<GAME_UPGRADE> ReadGameUpgrade(std::string_view text, std::string_view name);

} // namespace COM::HALVORIN::QV
