// Upgrades: the labels, the affordability colours and markers, the purchases and their analytics events.
#include "CombatFixture.h"

#include "engine/services/Analytics.h"
#include "engine/ui/Widgets.h"
#include "game/combat/UpgradeRules.h"

#include <fstream>

#include <limits>

using namespace harness;

namespace {

// The strings are copies, because the event hands over views that need not stay valid after the
// call.
struct Sink {
    std::string currency, itemType, itemId;
    float amount;
};

// Only spending is kept. Design events and other resource flows are dropped, so the number of
// sinks equals the number of purchases reported.
class RecordingAnalytics final : public engine::services::Analytics {
public:
    void initialise() override {}
    bool isInitialised() const override { return true; }
    void designEvent(std::string_view, std::optional<float>) override {}
    void resourceEvent(engine::services::ResourceFlow flow, std::string_view currency, float amount,
                       std::string_view itemType, std::string_view itemId) override {
        if (flow == engine::services::ResourceFlow::Sink)
            sinks.push_back({std::string(currency), std::string(itemType), std::string(itemId), amount});
    }
    std::vector<Sink> sinks;
};

const glm::vec4 kWhite{1.f, 1.f, 1.f, 1.f};
// The tests compare colours exactly, without a tolerance, so these components must come out as the
// very same floats the game uses.
const glm::vec4 kGrey{96.f / 255.f, 96.f / 255.f, 96.f / 255.f, 1.f};

class Upgrades : public CombatTest {
protected:
    // The tables are replaced before the two refresh calls at the end, because labels and colours
    // are computed only when those run. With no gold every icon starts grey.
    void SetUp() override {
        CombatTest::SetUp();
        c->services.analytics = &analytics;
        auto& u = *c->_gameUpgrades;
        // Values and costs are parallel: the same index holds a step's new value and its price,
        // and index 0 is the next step to buy.
        u.upgrade_damage->values = {2.f, 3.f};
        u.upgrade_damage->costs = {10.f, 25.f};
        u.upgrade_firerate->values = {1.5f};
        u.upgrade_firerate->costs = {15.f};
        u.upgrade_radius->values = {2.5f, 3.f};
        // A fractional price exercises rounding in the label and truncation in the payment; the
        // four-digit one exercises the thousands separator.
        u.upgrade_radius->costs = {2.5f, 1500.f};
        c->_initialGold = 0;
        c->_semiTransparentUI = false;
        c->_uiAction = false;
        c->UpdateUpgradeUI();
        c->CanUpgrade();
    }
    RecordingAnalytics analytics;
};

} // namespace

TEST(UpgradeRules, LabelFormats) {
    EXPECT_EQ(QV::FireRateText(2.f), "2.0s");
    // 1.25 is exact in binary, a true tie, so this pins rounding away from zero; rounding to even
    // would give 1.2.
    EXPECT_EQ(QV::FireRateText(1.25f), "1.3s");
    QV::UPGRADE_INFO t;
    // An empty cost table means that the upgrade is complete.
    EXPECT_EQ(QV::UpgradeCostText(t), "MAX");
    t.values = {4.f};
    t.costs = {1500.f};
    EXPECT_EQ(QV::UpgradeCostText(t), "1,500");
    EXPECT_FALSE(QV::CanAfford(t, 1499));
    // Having exactly the price is enough.
    EXPECT_TRUE(QV::CanAfford(t, 1500));
}

TEST(UpgradeRules, APurchaseTruncatesTheChange) {
    QV::UPGRADE_INFO t;
    t.values = {3.f, 4.f};
    t.costs = {2.5f, 9.f};
    int gold = 10;
    // A purchase returns the new value and removes the front entry from both lists, which keeps
    // them parallel. The step costing 9 is now first.
    EXPECT_EQ(QV::BuyStep(t, gold), 3.f);
    EXPECT_EQ(gold, 7); // 10 - 2.5 = 7.5
    EXPECT_EQ(t.costs.size(), 1u);
    EXPECT_EQ(t.values.size(), 1u);
    EXPECT_FALSE(QV::BuyStep(t, gold)); // 7 < 9: nothing changes
    EXPECT_EQ(gold, 7);
    EXPECT_EQ(t.costs.size(), 1u);
}

TEST(UpgradeRules, APurchaseAtTheGoldLimitStaysInRange) {
    QV::UPGRADE_INFO t;
    t.values = {3.f};
    t.costs = {1.f};
    int gold = std::numeric_limits<int>::max(); // as a float 2^31: minus 1 is still out of range
    // Floats just below 2^31 are 128 apart, so subtracting 1 rounds back to 2^31. Converting that
    // to int would be undefined, hence the result is held at the largest int.
    EXPECT_EQ(QV::BuyStep(t, gold), 3.f);
    EXPECT_EQ(gold, std::numeric_limits<int>::max());
}

TEST_F(Upgrades, LabelsShowTheValuesAndTheNextPrices) {
    // The label shows the value in force, not the 2 that the next step would bring.
    EXPECT_EQ(c->_damageValue->text, "1");
    EXPECT_EQ(c->_damageUpgradeCost->text, "10");
    EXPECT_EQ(c->_fireRateValue->text, "2.0s");
    EXPECT_EQ(c->_fireRateUpgradeCost->text, "15");
    EXPECT_EQ(c->_explosionRadiusValue->text, "0.0");
    // The tie rounds up in the label only; the purchase still takes 2.5.
    EXPECT_EQ(c->_explosionRadiusUpgradeCost->text, "3"); // 2.5 in "N0"
    EXPECT_EQ(c->_damageUpgradeIcon->color, kGrey);
}

TEST_F(Upgrades, ExactGoldAffordsAndThePurchasePaysAndReports) {
    c->_initialGold = 15;
    // Gold is written straight into the field here, which recolours nothing by itself.
    c->CanUpgrade();
    EXPECT_EQ(c->_fireRateUpgradeIcon->color, kWhite);
    c->UpgradeFireRate();
    EXPECT_EQ(c->_initialGold, 0);
    EXPECT_EQ(c->_goldText->text, "0");
    EXPECT_FLOAT_EQ(c->_firingRate, 1.5f);
    EXPECT_EQ(c->_fireRateValue->text, "1.5s");
    // The last step: "MAX" and grey at once, whatever the gold.
    EXPECT_EQ(c->_fireRateUpgradeCost->text, "MAX");
    c->_initialGold = 100000;
    c->CanUpgrade();
    EXPECT_EQ(c->_fireRateUpgradeIcon->color, kGrey);
    ASSERT_EQ(analytics.sinks.size(), 1u);
    EXPECT_EQ(analytics.sinks[0].currency, "Gold");
    EXPECT_FLOAT_EQ(analytics.sinks[0].amount, 15.f);
    EXPECT_EQ(analytics.sinks[0].itemType, "FireRate");
    // The id joins the type and the bought value. Fire rate and radius use two decimals, damage
    // uses none.
    EXPECT_EQ(analytics.sinks[0].itemId, "FireRate_1.50");
}

TEST_F(Upgrades, DamageAndRadiusPurchases) {
    c->_initialGold = 12;
    c->UpgradeRadius();
    EXPECT_EQ(c->_initialGold, 9); // 12 - 2.5 = 9.5
    EXPECT_FLOAT_EQ(c->_currentExplosionRadius, 2.5f);
    EXPECT_EQ(c->_explosionRadiusValue->text, "2.5");
    EXPECT_EQ(c->_explosionRadiusUpgradeCost->text, "1,500");
    // The 9 left over would not pay for the damage step at 10.
    c->_initialGold = 10;
    c->UpgradeDamage();
    EXPECT_FLOAT_EQ(c->_currentDamage, 2.f);
    ASSERT_EQ(analytics.sinks.size(), 2u);
    EXPECT_EQ(analytics.sinks[0].itemId, "Radius_2.50");
    EXPECT_EQ(analytics.sinks[1].itemId, "Damage_2");
    EXPECT_EQ(c->_damageUpgradeCost->text, "25");
}

TEST_F(Upgrades, RefusedPurchasesAndTheInterfaceFlag) {
    // Not enough gold: nothing bought, but the flag is raised (the press behind the button is dropped).
    c->_initialGold = 5;
    c->UpgradeDamage();
    EXPECT_TRUE(c->_uiAction);
    EXPECT_FLOAT_EQ(c->_currentDamage, 1.f);
    EXPECT_EQ(c->_initialGold, 5);
    // A complete table: nothing happens, the flag is left as it was.
    c->_uiAction = false;
    // Both lists are emptied together, as they would be after the last step was bought.
    c->_gameUpgrades->upgrade_firerate->costs.clear();
    c->_gameUpgrades->upgrade_firerate->values.clear();
    c->UpgradeFireRate();
    EXPECT_FALSE(c->_uiAction);
    // During the tutorial's waits purchases are refused outright.
    c->_initialGold = 1000;
    c->_waitingForGuideTap = true;
    // The gold would cover the price of 10 many times over, so only the waiting flag can be the
    // cause. The interface flag staying down shows that the refusal comes before it is raised.
    c->UpgradeDamage();
    EXPECT_FALSE(c->_uiAction);
    EXPECT_EQ(c->_initialGold, 1000);
    c->_waitingForGuideTap = false;
    // None of the three refusals may reach the analytics as spending.
    EXPECT_TRUE(analytics.sinks.empty());
}

TEST_F(Upgrades, MarkersShowTheAffordableUpgradesOnlyInTheSemiTransparentMode) {
    c->_initialGold = 12; // damage (10) and radius (2.5), not fire rate (15)
    c->CanUpgrade();
    // Outside the semi-transparent mode the markers stay hidden even for affordable upgrades,
    // while the icon colours follow the gold in either mode.
    EXPECT_FALSE(c->_upgradeDamageHideUIMode->activeSelf());
    EXPECT_FALSE(c->_upgradeRadiusHideUIMode->activeSelf());
    EXPECT_EQ(c->_damageUpgradeIcon->color, kWhite);
    EXPECT_EQ(c->_fireRateUpgradeIcon->color, kGrey);
    c->_semiTransparentUI = true;
    c->CanUpgrade();
    EXPECT_TRUE(c->_upgradeDamageHideUIMode->activeSelf());
    EXPECT_FALSE(c->_upgradeFireRateHideUIMode->activeSelf());
    EXPECT_TRUE(c->_upgradeRadiusHideUIMode->activeSelf());
}

TEST_F(Upgrades, AMissingOrBrokenTableMakesEveryUpgradeComplete) {
    const app::ScratchDataFolder empty;
    engine::platform::ResourceTexts none(empty.path());
    c->services.resources = &none;
    // Loading discards the tables from SetUp even when the text is missing, so every upgrade ends
    // up with no steps.
    c->LoadUpgrades();
    c->UpdateUpgradeUI();
    EXPECT_EQ(c->_damageUpgradeCost->text, "MAX");
    EXPECT_EQ(c->_fireRateUpgradeCost->text, "MAX");
    EXPECT_EQ(c->_explosionRadiusUpgradeCost->text, "MAX");
    // The array is cut off in the middle. The temporary stream closes at the end of this
    // statement, so the text is on disk before the next load reads it.
    std::ofstream(empty.path() / "upgrades.json") << "{ \"upgrade_damage\": [1, 2";
    c->LoadUpgrades();
    c->UpdateUpgradeUI();
    EXPECT_EQ(c->_damageUpgradeCost->text, "MAX");
    c->_initialGold = 1000;
    c->UpgradeDamage();
    EXPECT_EQ(c->_initialGold, 1000);
    // The local resource object is destroyed when the test ends, before TearDown runs, so the
    // controller must not be left pointing at it.
    c->services.resources = &h.resources;
}

TEST_F(Upgrades, ANewReloadTimeAppliesToTheRunningReload) {
    ASSERT_TRUE(h.startGame());
    c->_canFire = false;
    c->_currentFiringRate = 1.6f; // of 2 seconds
    c->_initialGold = 15;
    c->UpgradeFireRate(); // now 1.5: the reload is already complete
    // One frame brings the elapsed time to about 1.63 s, still short of the old 2 s. Being able to
    // fire therefore proves that the running reload is measured against the new 1.5.
    h.run(1);
    EXPECT_TRUE(c->_canFire);
}
