/*
 * Prints the cannon controller's pointer, the result of looking up CANNON and the cannon's
 * position, for reading by eye.
 */
#include "WavesFixture.h"
#include "engine/core/Log.h"
using namespace waves_test;
TEST(Scratch, Cannon) {
    Scene s;
    auto* gc = s.gc();
    printf("cannonController %p find %p\n", (void*)gc->_cannonController.get(), (void*)s.e.find("CANNON"));
    if (auto* c = gc->_cannonController.get()) { auto p = c->gameObject()->position(); printf("pos %.2f %.2f %.2f name %s\n", p.x, p.y, p.z, c->gameObject()->name().c_str()); }
}
