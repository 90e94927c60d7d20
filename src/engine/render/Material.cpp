/*
 * Keeps named floats in a map but routes the kGlowPower name to the public glowPower field, so
 * field and property cannot disagree; that name therefore counts as present even if never set, and
 * its fallback is ignored.
 */
#include "engine/render/Material.h"

namespace engine::render {

float Material::getFloat(std::string_view property, float fallback) const {
    if (property == kGlowPower) return glowPower;
    auto it = floats_.find(property);
    return it == floats_.end() ? fallback : it->second;
}

void Material::setFloat(std::string_view property, float value) {
    if (property == kGlowPower) {
        glowPower = value;
        return;
    }
    auto it = floats_.find(property);
    if (it == floats_.end())
        floats_.emplace(std::string(property), value);
    else
        it->second = value;
}

bool Material::hasFloat(std::string_view property) const {
    return property == kGlowPower || floats_.find(property) != floats_.end();
}

} // namespace engine::render
