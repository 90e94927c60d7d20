// The player hears once that the records were reset when the store had to start afresh.
#include "support/GameFixture.h"

#include "engine/ui/Widgets.h"

#include <fstream>

using namespace COM::HALVORIN::QV;
using testing_game::GameFixture;

TEST(StorageNotice, ARecordsResetIsShownOnceForFiveSeconds) {
    GameFixture g;
    const auto file = g.folder / "prefs.db";
    std::ofstream(file) << std::string(4096, 'x');
    g.prefs = engine::platform::KeyValueStore(file);
    g.load();
    g.frames(1);
    GameController* c = g.gc();
    EXPECT_EQ(c->_reloadInfo->text, "Records could not be read and were reset");
    EXPECT_TRUE(c->_reloadInfo->gameObject()->activeSelf());
    g.seconds(5.5f);
    EXPECT_FALSE(c->_reloadInfo->gameObject()->activeSelf());
    // The next scene load (after a game, a quit) says nothing more, and the fresh store keeps writing.
    g.load();
    g.frames(1);
    EXPECT_FALSE(g.gc()->_reloadInfo->gameObject()->activeSelf());
    g.prefs.set("HI_SCORE", 5);
    EXPECT_TRUE(g.prefs.flush());
    EXPECT_EQ(engine::platform::KeyValueStore(file).get("HI_SCORE"), 5);
}
