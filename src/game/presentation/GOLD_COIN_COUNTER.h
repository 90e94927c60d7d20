#pragma once
// Counts the active gold coins over the whole process: the explosion rewards stop dropping coins above a
// limit.
#include "engine/core/Engine.h"

namespace COM::HALVORIN::QV {

class GOLD_COIN_COUNTER : public engine::Cloneable<GOLD_COIN_COUNTER, engine::Behaviour> {
public:
    static int activeGoldCoins;

    // Destroying an active coin deactivates it first, so onDisable also covers that case.
    void onEnable() override { ++activeGoldCoins; }
    void onDisable() override { --activeGoldCoins; }
};

} // namespace COM::HALVORIN::QV
