#pragma once
// Lays out, hit-tests and draws every live canvas. One instance per engine (a service).
#include "engine/ui/Widgets.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
}
namespace engine::render {
class Renderer;
}

namespace engine::ui {

// Immediate-mode labels, queued during the immediate-mode pass and drawn on top of everything in that frame.
// Coordinates are screen pixels with the origin at the top-left (y down), as immediate-mode layouts use.
class ImmediateGui {
public:
    struct Label {
        Rect rect; // top-left origin
        std::string text;
        float fontSize;
        glm::vec4 color;
    };
    void label(float x, float y, float w, float h, std::string_view text, float fontSize, glm::vec4 color);
    const std::vector<Label>& labels() const { return labels_; }
    void clear() { labels_.clear(); }

private:
    std::vector<Label> labels_;
};

class UiSystem {
public:
    explicit UiSystem(Engine& engine);
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    void setScreenSize(glm::vec2 pixels) { screen_ = pixels; }
    // The player's interface scale, on top of every canvas's own screen fit (canvases may opt out).
    void setInterfaceScale(float scale) { interfaceScale_ = scale > 0.f ? scale : 1.f; }
    float interfaceScale() const { return interfaceScale_; }
    glm::vec2 screenSize() const { return screen_; }
    // Recomputes every visible rectangle for the current screen size.
    void layout();
    // The topmost visible, interactable button under a screen point (origin bottom-left), or nullptr.
    Button* hitTest(glm::vec2 point);
    // True when a visible raycast-target graphic lies under the point.
    bool overInterface(glm::vec2 point);
    // The visible button bound to an operation, or nullptr.
    Button* findButton(std::string_view operation);
    // Every visible, interactable button bound to an operation, back to front.
    std::vector<Button*> visibleButtons();
    void draw(render::Renderer& renderer);
    ImmediateGui& immediate() { return immediate_; }
    // Every shown rectangle, back to front, as the current layout places it (tools that read the screen).
    template <class F> void forEachShown(F&& f) {
        collect();
        for (const Item& it : drawOrder_)
            if (it.object->activeInHierarchy()) f(*it.object, *it.rect);
    }

    // Called by canvases as they are enabled and disabled.
    void addCanvas(Canvas* c);
    void removeCanvas(Canvas* c);

private:
    struct Item {
        GameObject* object;
        RectTransform* rect;
    };
    void collect();
    void layoutTree(GameObject* o, const Rect& parent, float scale);
    // Above 100 % a canvas takes no more of the interface scale than keeps each shown rectangle straight
    // under its root on the screen (in 5 % steps down from `wanted`).
    float onScreenScale(const GameObject& root, float fit, float wanted) const;
    Engine& engine_;
    glm::vec2 screen_{1280.f, 720.f};
    float interfaceScale_ = 1.f;
    std::vector<Ref<Canvas>> canvases_;
    std::vector<Item> drawOrder_; // visible items, back to front
    std::uint64_t laidOutFrame_ = ~0ull;
    ImmediateGui immediate_;
};

} // namespace engine::ui
