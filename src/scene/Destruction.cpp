// Slicing settings for everything that breaks apart.
#include "scene/SceneBuild.h"

namespace scene {

void attachDestruction(SceneBuild&) {}

} // namespace scene
