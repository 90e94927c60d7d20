/*
 * Hands addresses to the system through SDL and percent-encodes single query values. Opening does
 * no encoding, so a caller encodes each value before joining it into the address.
 */
#include "engine/platform/WebLink.h"

#include "engine/core/Log.h"

#include <SDL.h>

namespace engine::platform {

bool SystemWebLink::open(std::string_view url) {
    // SDL needs a terminated string, which a string_view does not promise.
    const std::string text(url);
    if (SDL_OpenURL(text.c_str()) != 0) {
        log::warn("cannot open web address '{}': {}", text, SDL_GetError());
        return false;
    }
    return true;
}

std::string encodeQueryValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        // Unsigned, so that bytes above 127 index the table correctly: 0xE9 becomes "%E9".
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

} // namespace engine::platform
