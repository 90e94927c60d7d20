// Saving and loading a game with 500 live monsters: the pause screen's Save on a real scene (records
// collected from the monsters, encoded, written beside the old file, flushed, renamed, folder flushed) and
// the reading half of a resume (file read, hardened parse, content checks).
#include "support/SaveFixture.h"
#include "support/save_graph.h"

#include "engine/platform/Files.h"

#include <benchmark/benchmark.h>

namespace {

using namespace COM::HALVORIN::QV;

// A scene with 500 monsters of every template spread over the field, paused on the pause screen.
struct Field {
    savetest::SaveFixture f;
    Field() {
        f.load();
        const auto save = savegraph::manyMonsters(500, 3);
        const char* names[] = {"MONSTER_01",       "MONSTER_02",         "MONSTER_03",
                               "MONSTER_04",       "MONSTER_05",         "MONSTER_06",
                               "MONSTER_01_GRUNT", "MONSTER_02_WARRIOR", "MONSTER_03_ARCHER",
                               "MONSTER_04_MAGE",  "MONSTER_05_KING"};
        Shared<INFO> last;
        for (int i = 0; i < 500; ++i) {
            // Every third monster shares its predecessor's record, as the fixture's save does.
            const auto& m = save.monsters[static_cast<std::size_t>(i)];
            auto info = (i % 3 == 2) ? last
                                     : savetest::info(static_cast<CLASSES>(m.info->type), m.info->hp,
                                                      m.info->speed, m.info->attackRange);
            last = info;
            f.spawn(names[i % 11], {m.x, 0.2f, m.z}, info, m.moveDuration);
        }
        GameController::_gameState = GAME_STATES::STARTED;
        f.gc()->Pause();
    }
};

void BM_Save500MonstersWithFlush(benchmark::State& state) {
    Field field;
    GameController* c = field.f.gc();
    for (auto _ : state) {
        c->_saved = false; // a new visit of the pause screen each time
        c->Save();
        if (!c->_saved) state.SkipWithError("save failed");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(field.f.savePath()));
}
BENCHMARK(BM_Save500MonstersWithFlush)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same save without the file: collecting the records and encoding them.
void BM_CollectAndEncode500(benchmark::State& state) {
    Field field;
    GameController* c = field.f.gc();
    for (auto _ : state) {
        auto bytes = EncodeSavedData(CollectSavedData(*c));
        if (!bytes) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(bytes->data());
    }
}
BENCHMARK(BM_CollectAndEncode500)->Unit(benchmark::kMillisecond);

// The reading half of a resume: the file into checked records (recreating the monsters is scene work).
void BM_Load500Monsters(benchmark::State& state) {
    Field field;
    field.f.gc()->Save();
    const std::string path = field.f.savePath();
    for (auto _ : state) {
        auto data = ReadSavedGameFile(path);
        if (!data || data->ALL_MONSTERS.size() != 500) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(data->ALL_MONSTERS.data());
    }
}
BENCHMARK(BM_Load500Monsters)->Unit(benchmark::kMillisecond);

} // namespace
