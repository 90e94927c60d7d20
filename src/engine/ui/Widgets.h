#pragma once
// Interface widgets as components: a canvas that scales with the screen, rectangles anchored to their
// parent's corners and edges, text labels, images (colour, sprite, fill) and buttons bound to operations.
// Layout units are canvas units (the reference resolution); the canvas maps them to screen pixels.
// Screen positions have their origin at the bottom-left, y up.
#include "engine/core/GameObject.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <functional>
#include <memory>
#include <string>

namespace engine::render {
class Texture;
}

namespace engine::ui {

struct Rect {
    glm::vec2 min{0.f}, max{0.f};
    glm::vec2 size() const { return max - min; }
    glm::vec2 centre() const { return (min + max) * 0.5f; }
    bool contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// Scales its tree with the screen: canvas units are the reference resolution, blended between matching the
// screen's width and its height (0 = width, 1 = height), like phones of many aspect ratios need.
class Canvas : public Cloneable<Canvas> {
public:
    glm::vec2 referenceResolution{1280.f, 720.f};
    float matchWidthOrHeight = 0.5f;
    // Scale by the screen's short side against the reference's short side instead (phones turned either
    // way): a 720 x 1280 screen and a 1280 x 720 one both get canvas units of one pixel.
    bool matchShortSide = false;
    int sortOrder = 0;
    // False keeps the canvas at its screen fit whatever the player's interface scale.
    bool followsInterfaceScale = true;
    // The most of the player's interface scale this canvas takes (its content may not fit a larger one).
    float maxInterfaceScale = 1e9f;
    // Screen pixels per canvas unit for a screen of the given size.
    float scaleFor(glm::vec2 screen) const;
    void onEnable() override;
    void onDisable() override;
};

// A rectangle placed inside its parent's rectangle: anchors are fractions of the parent (0..1), offsets are
// canvas units added to the anchored corners.
class RectTransform : public Cloneable<RectTransform> {
public:
    glm::vec2 anchorMin{0.5f}, anchorMax{0.5f};
    glm::vec2 offsetMin{-50.f}, offsetMax{50.f};
    // Anchors both corners to one point and sets the size around it (pivot at the centre).
    void place(glm::vec2 anchor, glm::vec2 position, glm::vec2 size);
    // Stretches over the parent with the given margins (left, bottom, right, top).
    void stretch(glm::vec4 margins = glm::vec4(0.f));
    // The rectangle in screen pixels, as computed by the last layout.
    const Rect& screenRect() const { return screenRect_; }
    float scale() const { return scale_; } // screen pixels per canvas unit

private:
    friend class UiSystem;
    Rect screenRect_;
    float scale_ = 1.f;
};

enum class TextAnchor { Left, Center, Right };

class Graphic : public Component {
public:
    glm::vec4 color{1.f};
    bool enabled = true; // a disabled graphic is neither drawn nor hit
    // Raycast target: whether it blocks touches under it (buttons use their own graphic).
    bool raycastTarget = true;

protected:
    Graphic() = default;
    Graphic(const Graphic&) = default;
    Graphic& operator=(const Graphic&) = default;
};

class Text : public Cloneable<Text, Graphic> {
public:
    std::string text;
    float fontSize = 24.f; // canvas units
    bool bold = false;
    TextAnchor anchor = TextAnchor::Center;
    bool outline = true;     // a dark edge keeps text readable over the field
    bool shrinkToFit = true; // a text wider than its rectangle is drawn smaller instead of spilling over
    // Break the text into lines at spaces to fit the rectangle's width, shrinking it only when the lines
    // would not fit the rectangle's height.
    bool wrap = false;
    void setText(std::string t) { text = std::move(t); }

    // The last fitted form, kept so a steady frame does not wrap again.
    struct Fitted {
        std::string source, lines;
        glm::vec2 box{0.f};
        float pixels = 0.f, fitted = 0.f;
    };
    Fitted fittedCache;
};

// How a text is drawn in a box: its size in pixels and, when wrapped, its lines joined by '\n'.
struct FittedText {
    float pixels = 0.f;
    std::string lines;
};
// `measure(text, pixels)` gives the size of a block of text (widest line, lines x line height).
FittedText fitText(std::string_view text, glm::vec2 box, float pixels, bool wrap,
                   const std::function<glm::vec2(std::string_view, float)>& measure);

enum class FillMethod { Horizontal, Vertical, Radial };

class Image : public Cloneable<Image, Graphic> {
public:
    std::shared_ptr<render::Texture> sprite;
    float fillAmount = 1.f;
    FillMethod fillMethod = FillMethod::Horizontal;
    bool filled = false; // fillAmount applies only to filled images
    float cornerRadius = 0.f;
};

// A control: acts on a completed tap (press and release on it). `operation` names the bound operation, so the
// control script can tap it by name.
class Button : public Cloneable<Button> {
public:
    std::string operation;
    std::function<void()> onClick;
    bool interactable = true;
    // Pressed-look feedback while a touch is held on it.
    bool pressed = false;
    void click() {
        if (interactable && onClick) onClick();
    }
};

} // namespace engine::ui
