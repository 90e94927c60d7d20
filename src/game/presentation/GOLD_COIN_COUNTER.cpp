/*
 * Defines the one count shared by all coins, starting at zero.
 */
#include "game/presentation/GOLD_COIN_COUNTER.h"

namespace COM::HALVORIN::QV {

int GOLD_COIN_COUNTER::activeGoldCoins = 0;

} // namespace COM::HALVORIN::QV
