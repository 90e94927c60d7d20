#pragma once
// The quick way in for the saves this game writes, several times faster than the general reader with its
// object graph (it keeps a resume of a full field within its time budget). A save the game wrote always has
// the same shape: the record sequence of the common writer, the game's own class layouts, ids counted up
// from 1. This decoder walks exactly that shape, straight into SAVED_DATA, with ids in flat arrays and no
// object graph. The bytes it expects around the values are built with the writer's own encoding
// (Encoding.h), and the values pass the same content rules as on the general path (SaveRules.h).
//
// It never decides a file is bad. It returns nothing (and the general reader takes over, with its checks and
// its error messages) at the first byte that is not what the common writer puts there, and also for anything
// the content rules refuse. So whatever it does return is exactly what the general path returns for the same
// bytes, bit for bit.
#include "engine/serial/Reader.h"
#include "game/save/SaveGraph.h"
#include "game/save/SavedData.h"

#include <cstdint>
#include <optional>
#include <span>

namespace COM::HALVORIN::QV {

// `layouts` are the classes the game writes (their member order is the one the stream must carry); `limits`
// are the general reader's, so that no file it would refuse gets through here.
std::optional<SAVED_DATA> DecodeCommonSavedData(std::span<const std::uint8_t> bytes,
                                                const SaveLayouts& layouts,
                                                const engine::serial::Limits& limits);

} // namespace COM::HALVORIN::QV
