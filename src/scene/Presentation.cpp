// The frame-rate watchdog and the debug overlays.
#include "scene/SceneBuild.h"

namespace scene {

void buildPresentation(SceneBuild&) {}

} // namespace scene
