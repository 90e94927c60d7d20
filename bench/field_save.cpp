// Writes the saved game of a late-wave field: 150 monsters of every kind walking at the base from the far
// side, wave 40. tools/fps.sh continues it in a window to measure the frame rate with a full field.
// Usage: field_save DATA_DIR (game.saved is written there)
#include "support/SaveFixture.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    using namespace COM::HALVORIN::QV;
    if (argc != 2) {
        std::fprintf(stderr, "usage: field_save DATA_DIR\n");
        return 2;
    }
    savetest::SaveFixture f;
    f.load();
    const char* names[] = {"MONSTER_01",        "MONSTER_02",      "MONSTER_03",       "MONSTER_04",
                           "MONSTER_05",        "MONSTER_06",      "MONSTER_01_GRUNT", "MONSTER_02_WARRIOR",
                           "MONSTER_03_ARCHER", "MONSTER_04_MAGE", "MONSTER_05_KING"};
    const glm::vec3 base = f.cannonPosition();
    // Fifteen ranks of ten, 22 to 78 units out, spread across the field as a wave's formations come in.
    for (int i = 0; i < 150; ++i) {
        const int rank = i / 10, file = i % 10;
        const float x = base.x + 22.f + static_cast<float>(rank) * 4.f + static_cast<float>(file % 2) * 1.5f;
        const float z = (static_cast<float>(file) - 4.5f) * 5.5f;
        const auto type = static_cast<CLASSES>(i % 4);
        f.spawn(names[i % 11], {x, 0.2f, z}, savetest::info(type, 40.f + static_cast<float>(i % 7), 1.f, 3.f),
                0.f);
    }
    SAVED_DATA totals;
    totals.HP = totals.MAX_HP = 200.f;
    totals.GOLD = 500;
    totals.WAVES = 40;
    totals.DAMAGE = 10.f;
    totals.RADIUS = 3.f;
    totals.FIRE_RATE = 1.f;
    f.setTotals(totals);
    f.pauseAndSave();
    if (!f.gc()->_saved) {
        std::fprintf(stderr, "field_save: the game was not saved\n");
        return 1;
    }
    const std::filesystem::path out = std::filesystem::path(argv[1]) / "game.saved";
    std::filesystem::create_directories(out.parent_path());
    std::filesystem::copy_file(f.savePath(), out, std::filesystem::copy_options::overwrite_existing);
    return 0;
}
