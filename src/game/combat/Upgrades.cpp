// Upgrades bought with gold: damage, reload time and blast radius, each a table of steps whose first entry is
// the next one; an emptied table is complete ("MAX").
#include "engine/core/Log.h"
#include "engine/platform/ResourceTexts.h"
#include "engine/services/Analytics.h"
#include "engine/ui/Widgets.h"
#include "game/combat/UpgradeRules.h"
#include "game/flow/GameController.h"
#include "game/flow/GameFormat.h"
#include "game/records/Arithmetic.h"
#include "game/records/ResourceReaders.h"

#include <string>

namespace COM::HALVORIN::QV {

namespace {
const glm::vec4 kAffordable{1.f, 1.f, 1.f, 1.f};
const glm::vec4 kUnaffordable{96.f / 255.f, 96.f / 255.f, 96.f / 255.f, 1.f};

// Does nothing for an empty reference, so a screen without one of the labels still works.
void setText(const engine::Ref<engine::ui::Text>& t, std::string s) {
    if (auto* label = t.get()) label->setText(std::move(s));
}
} // namespace

// ---------------------------------------------------------------- the rules

std::string UpgradeCostText(const UPGRADE_INFO& table) {
    return table.costs.empty() ? std::string("MAX") : FormatN(table.costs.front(), 0);
}

std::string FireRateText(float seconds) {
    return FormatN(seconds, 1) + "s";
}

// Makes the same float comparison as BuyStep, so the icon and the purchase agree on the price.
bool CanAfford(const UPGRADE_INFO& table, int gold) {
    return !table.costs.empty() && static_cast<float>(gold) >= table.costs.front();
}

// Both checks come before the first write, which is what leaves table and gold untouched on
// refusal. With costs {100, 250}, values {20, 30} and 130 gold, the gold drops to 30, 20 is
// returned and {250} and {30} remain.
std::optional<float> BuyStep(UPGRADE_INFO& table, int& gold) {
    if (table.costs.empty() || table.values.empty()) return std::nullopt;
    const float cost = table.costs.front();
    if (static_cast<float>(gold) < cost) return std::nullopt;
    // Fractions of gold are lost: 100 gold less a price of 99.5 leaves 0.
    gold = TruncToInt(static_cast<float>(gold) - cost);
    const float value = table.values.front();
    // Cost and value of a step share an index, so both fronts must go together or later prices
    // would buy the wrong values.
    table.costs.erase(table.costs.begin());
    table.values.erase(table.values.begin());
    return value;
}

// ---------------------------------------------------------------- loading and the labels

void GameController::LoadUpgrades() {
    // Empty tables are put in place first, so each early return below leaves the game playable
    // with nothing to buy.
    _gameUpgrades = std::make_shared<GAME_UPGRADE>();
    if (!services.resources) {
        engine::log::error("upgrades: no resource texts; every upgrade is complete");
        return;
    }
    const auto text = services.resources->load("upgrades");
    if (!text) {
        engine::log::error("upgrades: {}; every upgrade is complete", text.error());
        return;
    }
    _gameUpgrades = ReadGameUpgrade(text.value(), "upgrades");
}

void GameController::UpdateUpgradeUI() {
    // Allows the labels to be refreshed before LoadUpgrades has run; they then read "MAX".
    if (!_gameUpgrades) _gameUpgrades = std::make_shared<GAME_UPGRADE>();
    const GAME_UPGRADE& u = *_gameUpgrades;
    setText(_explosionRadiusValue, FormatN(_currentExplosionRadius, 1));
    setText(_explosionRadiusUpgradeCost, UpgradeCostText(*u.upgrade_radius));
    setText(_fireRateValue, FireRateText(_firingRate));
    setText(_fireRateUpgradeCost, UpgradeCostText(*u.upgrade_firerate));
    setText(_damageValue, FormatN(_currentDamage, 0));
    setText(_damageUpgradeCost, UpgradeCostText(*u.upgrade_damage));
}

void GameController::CanUpgrade() {
    if (!_gameUpgrades) _gameUpgrades = std::make_shared<GAME_UPGRADE>();
    // The table is held by reference, so a row must not outlive _gameUpgrades or a replacement of
    // it; the rows here last for this call only.
    struct Row {
        const UPGRADE_INFO& table;
        engine::Ref<engine::ui::Image> icon;
        Object marker;
    };
    const Row rows[] = {
        {*_gameUpgrades->upgrade_damage, _damageUpgradeIcon, _upgradeDamageHideUIMode},
        {*_gameUpgrades->upgrade_firerate, _fireRateUpgradeIcon, _upgradeFireRateHideUIMode},
        {*_gameUpgrades->upgrade_radius, _explosionRadiusUpgradeIcon, _upgradeRadiusHideUIMode},
    };
    for (const Row& row : rows) {
        // One purchase changes the gold for all three tables, so every row is judged again. The
        // marker is also switched off explicitly when the step is too dear or the semi-transparent
        // interface is not in use.
        const bool affordable = CanAfford(row.table, _initialGold);
        if (auto* icon = row.icon.get()) icon->color = affordable ? kAffordable : kUnaffordable;
        if (engine::GameObject* marker = row.marker.get())
            marker->setActive(affordable && _semiTransparentUI);
    }
}

// ---------------------------------------------------------------- purchases

namespace {

// The field is the controller's live value, which the step's value replaces rather than adds to.
// The decimals shape only the name sent to analytics: a reload time of 1.5 with two decimals
// becomes "FireRate_1.50".
void Purchase(GameController& c, UPGRADE_INFO& table, float& field, const char* itemType, int decimals) {
    // Refused during the tutorial's waits and once the table is complete; the flag is left alone then.
    if (c._waitingForGuideTap || table.costs.empty()) return;
    // Raised before the price check: the terrain gesture of this press is dropped even when nothing is
    // bought.
    c._uiAction = true;
    // Kept for the analytics event, since BuyStep removes this entry from the table.
    const float cost = table.costs.front();
    const std::optional<float> value = BuyStep(table, c._initialGold);
    if (!value) return;
    if (auto* t = c._goldText.get()) t->setText(std::to_string(c._initialGold));
    // Must precede UpdateUpgradeUI, which prints the current values from the controller's fields.
    field = *value;
    c.UpdateUpgradeUI();
    c.CanUpgrade();
    if (c.services.analytics)
        c.services.analytics->resourceEvent(engine::services::ResourceFlow::Sink, "Gold", cost, itemType,
                                            std::string(itemType) + "_" + FormatN(field, decimals));
}

} // namespace

void GameController::UpgradeDamage() {
    // Before the tables are loaded a press has no effect at all, and _uiAction stays as it was.
    if (!_gameUpgrades) return;
    Purchase(*this, *_gameUpgrades->upgrade_damage, _currentDamage, "Damage", 0);
}

void GameController::UpgradeFireRate() {
    if (!_gameUpgrades) return;
    Purchase(*this, *_gameUpgrades->upgrade_firerate, _firingRate, "FireRate", 2);
}

void GameController::UpgradeRadius() {
    if (!_gameUpgrades) return;
    Purchase(*this, *_gameUpgrades->upgrade_radius, _currentExplosionRadius, "Radius", 2);
}

} // namespace COM::HALVORIN::QV
