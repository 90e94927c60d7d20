// Writes the saved game of a late-wave field that keeps walking: COUNT monsters of every kind on their way to
// the base from the three approaches, with a wave 40's walk times (15 to 40 s), each some way into its walk,
// so the field is spread from the spawn areas to the walls and few arrive while tools/fps.sh measures it.
// `gameover` instead of a count writes a base about to fall: twenty strong monsters already at its walls (the
// game-over screen follows within about a second).
// Usage: field_save DATA_DIR [COUNT|gameover] (default 150; game.saved is written there)
#include "support/SaveFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

int main(int argc, char** argv) {
    using namespace COM::HALVORIN::QV;
    const bool falling = argc == 3 && std::string_view(argv[2]) == "gameover";
    const int count = falling ? 20 : argc == 3 ? std::atoi(argv[2]) : 150;
    if (argc < 2 || argc > 3 || count <= 0) {
        std::fprintf(stderr, "usage: field_save DATA_DIR [COUNT]\n");
        return 2;
    }
    savetest::SaveFixture f;
    f.load();
    const char* names[] = {"MONSTER_01",        "MONSTER_02",      "MONSTER_03",       "MONSTER_04",
                           "MONSTER_05",        "MONSTER_06",      "MONSTER_01_GRUNT", "MONSTER_02_WARRIOR",
                           "MONSTER_03_ARCHER", "MONSTER_04_MAGE", "MONSTER_05_KING"};
    const auto& areas = f.gc()->incomingDirections;
    if (areas.size() < 3) {
        std::fprintf(stderr, "field_save: the scene has no spawn areas\n");
        return 1;
    }
    // A fixed low-discrepancy spread (no random source: the same field on every machine).
    auto spread = [](int i, float k) { return static_cast<float>(i) * k - static_cast<float>(int(i * k)); };
    for (int i = 0; i < count; ++i) {
        const INCOMING_DIRECTION& area = areas[static_cast<std::size_t>(i % 3)];
        const glm::vec3 at{area.minX + (area.maxX - area.minX) * spread(i, 0.618034f), 0.2f,
                           area.minZ + (area.maxZ - area.minZ) * spread(i, 0.754878f)};
        const float walk = 15.f + 25.f * spread(i, 0.569840f);
        const float walked = falling ? walk : walk * 0.6f * spread(i, 0.414214f);
        const auto type = static_cast<CLASSES>(i % 4);
        f.spawn(names[i % 11], at,
                savetest::info(type, 40.f + static_cast<float>(i % 7), walk, 3.f, falling ? 50.f : 1.f),
                walked);
    }
    SAVED_DATA totals;
    totals.HP = falling ? 10.f : 200.f;
    totals.MAX_HP = 200.f;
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
