// Fuzz target for the save-file reader. Besides "no crash, no leak, no undefined behaviour" it checks two
// properties on every input the reader accepts:
//  - read with the save schema, the game-style typed reads either succeed or return an error;
//  - read without a schema, the graph writes, the written bytes read back, and writing that again gives the
//    same bytes (the writer and reader agree on everything the reader lets through).
#include "support/save_graph.h"

#include "engine/serial/Serial.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace s = engine::serial;

[[noreturn]] static void broken(const char* what, const s::Error* e = nullptr) {
    std::fprintf(stderr, "property broken: %s%s%s\n", what, e ? ": " : "", e ? e->describe().c_str() : "");
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    if (auto doc = s::read(bytes, {{}, &savegraph::schema()})) {
        auto save = savegraph::parse(*doc);
        if (save) {
            s::Graph g;
            if (!s::write(*savegraph::build(g, *save))) broken("a parsed save does not write");
        }
    }

    auto loose = s::read(bytes);
    if (!loose) return 0;
    auto first = s::write(*loose->root);
    if (!first) broken("an accepted graph does not write", &first.error());
    // Written bytes can be smaller than the input (null runs merged, unreachable objects dropped), so the
    // memory budget, which scales with the input size, must not be what decides here.
    s::Limits roomy;
    roomy.minAllocation = std::numeric_limits<std::size_t>::max() / 2;
    auto again = s::read(*first, {roomy, nullptr});
    if (!again) broken("written bytes do not read back", &again.error());
    auto second = s::write(*again->root);
    if (!second) broken("a re-read graph does not write", &second.error());
    if (*second != *first) broken("writing a re-read graph gives different bytes");
    return 0;
}
