#pragma once
// The content rules a decoded save must pass, one set for both decoders (the quick one and the general
// reader's): each reads a file's raw values into the records and asks these, so a new rule is written here
// once. What a rule refuses, the quick decoder hands to the general one, which reports it against the
// offending record. BoundSavedData then clamps what passed.
#include "game/save/SavedData.h"

#include <optional>
#include <string>

namespace COM::HALVORIN::QV {

// Why a record breaks a rule: the member and what is wrong with it.
struct SaveRefusal {
    const char* member;
    std::string why;
};

// The root's numbers, in member order: floats finite, counts not negative, MAX_HP above 0. On success HP is
// brought into 0..MAX_HP, with +0 for any HP at or below zero (the sign of a zero is not kept).
std::optional<SaveRefusal> CheckSavedNumbers(SAVED_DATA& data);
// A monster's floats are finite (its name, INFO and list slot are the decoders' to judge).
std::optional<SaveRefusal> CheckSavedMonster(const SAVED_MONSTER& monster);
// An INFO's floats are finite; its type is kept as read, even outside the enumeration.
std::optional<SaveRefusal> CheckSavedInfo(const INFO& info);

} // namespace COM::HALVORIN::QV
