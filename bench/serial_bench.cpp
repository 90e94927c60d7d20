// Save-file serializer on a 500-monster save, in memory (the file write is measured by the game's save code).
#include "support/save_graph.h"

#include "engine/serial/Serial.h"
#include "game/save/SavedData.h"

#include <benchmark/benchmark.h>

namespace s = engine::serial;

namespace {

const savegraph::Save& save500() {
    static const savegraph::Save save = savegraph::manyMonsters(500, 3);
    return save;
}

// The same save as the game's records, which is what saving starts from.
const COM::HALVORIN::QV::SAVED_DATA& data500() {
    static const COM::HALVORIN::QV::SAVED_DATA data = savegraph::toSavedData(save500());
    return data;
}

std::vector<std::uint8_t> bytes500() {
    s::Graph g;
    return *s::write(*savegraph::build(g, save500()));
}

// What saving costs before the file: build the graph from the game's records and write it to a buffer.
void BM_SerialBuildAndWrite500(benchmark::State& state) {
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        s::Graph g;
        out.clear();
        if (!s::write(**COM::HALVORIN::QV::BuildSavedDataGraph(g, data500()), out))
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_SerialBuildAndWrite500)->Unit(benchmark::kMicrosecond);

void BM_SerialWrite500(benchmark::State& state) {
    s::Graph g;
    const s::ClassNode* root = savegraph::build(g, save500());
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear();
        if (!s::write(*root, out)) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_SerialWrite500)->Unit(benchmark::kMicrosecond);

// What resuming costs after the file: the hardened read with the save schema, then the typed reads into
// records.
// Bytes to the game's saved-data record, as a resumed game reads them (the quick path for its own saves).
void BM_SerialReadAndParse500(benchmark::State& state) {
    const auto bytes = bytes500();
    for (auto _ : state) {
        auto save = COM::HALVORIN::QV::DecodeSavedData(bytes);
        if (!save || save->ALL_MONSTERS.size() != 500) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(save->ALL_MONSTERS.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SerialReadAndParse500)->Unit(benchmark::kMicrosecond);

// The same bytes through the general reader's object graph and the typed reads of the test fixture.
void BM_SerialGraphReadAndParse500(benchmark::State& state) {
    const auto bytes = bytes500();
    for (auto _ : state) {
        auto doc = s::read(bytes, {{}, &savegraph::schema()});
        if (!doc) state.SkipWithError("read failed");
        auto save = savegraph::parse(*doc);
        if (!save) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(save->monsters.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SerialGraphReadAndParse500)->Unit(benchmark::kMicrosecond);

void BM_SerialRead500(benchmark::State& state) {
    const auto bytes = bytes500();
    for (auto _ : state) {
        auto doc = s::read(bytes, {{}, &savegraph::schema()});
        if (!doc) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(doc->root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SerialRead500)->Unit(benchmark::kMicrosecond);

} // namespace
