/*
 * Checks that encodeQueryValue keeps letters, digits and -._~ and writes other bytes as % with two
 * uppercase hex digits.
 */
#include "engine/platform/WebLink.h"

#include <gtest/gtest.h>

using namespace engine::platform;

TEST(WebLink, QueryValueEncodingKeepsOnlyUnreservedCharacters) {
    // Views with an explicit length let a case hold a zero byte.
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"a+b&c=d", "a%2Bb%26c%3Dd"},
        {"50%", "50%25"},
        {"/?#[]@!$'()*,;:", "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
        {"\xC3\xA9", "%C3%A9"},
        {std::string_view("\x00\x7F\xFF", 3), "%00%7F%FF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeQueryValue(c.in), c.out) << c.in;
}
