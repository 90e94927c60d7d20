#pragma once
// Opening a web address in the system's browser, behind an interface so tests and headless runs record
// the address instead.
#include <string>
#include <string_view>
#include <vector>

namespace engine::platform {

class WebLink {
public:
    virtual ~WebLink() = default;
    // True when the address was handed on; a failure is logged by the implementation.
    virtual bool open(std::string_view url) = 0;
};

// SDL_OpenURL.
class SystemWebLink final : public WebLink {
public:
    bool open(std::string_view url) override;
};

// Keeps every address asked for, opens nothing.
class RecordingWebLink final : public WebLink {
public:
    bool open(std::string_view url) override {
        opened_.emplace_back(url);
        return true;
    }
    const std::vector<std::string>& opened() const { return opened_; }

private:
    std::vector<std::string> opened_;
};

// Percent-encodes a query value: letters, digits and "-._~" stay, every other byte becomes %XX
// (upper-case hex), including spaces, '+', '&', '=' and each byte of a UTF-8 sequence.
std::string encodeQueryValue(std::string_view value);

} // namespace engine::platform
