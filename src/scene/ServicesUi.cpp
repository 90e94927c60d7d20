// Screens of the online services drawn by the game itself (leaderboards).
#include "scene/SceneBuild.h"

namespace scene {

void buildServicesUi(SceneBuild&) {}

} // namespace scene
