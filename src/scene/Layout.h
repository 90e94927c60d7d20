#pragma once
// Where things stand on the field. The monsters' spawn areas are fixed by the game (UP beyond X 26, LEFT and
// RIGHT at Z -45 and 45 between X 0 and 23); the base stands behind the line X = 0.
#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <span>
#include <vector>

namespace scene::layout {

inline constexpr glm::vec3 kCannonPosition{-14.f, 0.f, 0.f};
// High behind the base, so the whole width of the field (the side spawn lines at Z -45 and 45) fits a 16:9
// screen at the camera's 55 degrees; narrower screens widen and pull back from here (CameraFit).
inline constexpr glm::vec3 kCameraHome{-35.f, 38.f, 0.f};
inline constexpr glm::vec3 kCameraLookAt{-6.f, 0.f, 0.f};
inline constexpr glm::vec3 kRotationPivot{4.f, 0.f, 0.f};

// The clear, nearly flat field the monsters cross; hills rise outside it.
inline constexpr float kFieldMinX = -30.f;
inline constexpr float kFieldMaxX = 40.f;
inline constexpr float kFieldHalfZ = 56.f;
inline constexpr float kTerrainCentreX = 5.f;
inline constexpr float kTerrainSizeX = 150.f;
inline constexpr float kTerrainSizeZ = 190.f;

// The points every camera view keeps in frame: the base, the tutorial's spot, the inner edges of the three
// spawn areas and the first units of each approach.
inline constexpr glm::vec3 kTutorialSpot{3.f, 1.8f, -34.f};
inline constexpr glm::vec3 kFieldPoints[] = {
    {-14.f, 0.f, 0.f},  {-14.f, 4.f, 0.f},  {3.f, 0.f, -34.f},  {3.f, 4.f, -34.f}, {22.f, 0.f, 0.f},
    {26.f, 0.f, -44.f}, {26.f, 0.f, -22.f}, {26.f, 0.f, 0.f},   {26.f, 0.f, 24.f}, {26.f, 0.f, 48.f},
    {0.f, 0.f, -45.f},  {12.f, 0.f, -45.f}, {23.f, 0.f, -45.f}, {0.f, 0.f, 45.f},  {12.f, 0.f, 45.f},
    {23.f, 0.f, 45.f},  {0.f, 0.f, -41.f},  {23.f, 0.f, -41.f}, {0.f, 0.f, 41.f},  {23.f, 0.f, 41.f},
    {22.f, 0.f, -40.f}, {22.f, 0.f, 40.f},
};

// What the HUD must leave in sight: the base (with the cannon on it) and the stretch of each approach where
// its monsters come into view (world boxes, low corner and high corner).
struct WorldBox {
    glm::vec3 lo, hi;
};
inline constexpr WorldBox kBaseBox{{-19.5f, 0.f, -5.5f}, {-8.5f, 5.f, 5.5f}};
inline constexpr WorldBox kEntryUp{{22.f, 0.f, -44.f}, {30.f, 4.f, 48.f}};
inline constexpr WorldBox kEntryLeft{{0.f, 0.f, -45.f}, {23.f, 4.f, -37.f}};
inline constexpr WorldBox kEntryRight{{0.f, 0.f, 37.f}, {23.f, 4.f, 45.f}};
inline constexpr WorldBox kKeptInSight[] = {kBaseBox, kEntryUp, kEntryLeft, kEntryRight};
// The tutorial's shot: from the cannon to the monster it holds, with the arc over it.
inline constexpr WorldBox kTutorialShot{{-14.f, 0.f, -36.f}, {5.f, 8.f, 0.f}};

// A screen rectangle in pixels, origin bottom-left.
struct ScreenBox {
    glm::vec2 lo{0.f}, hi{0.f};
};
// Where the kept-in-sight boxes lie on a screen of this size as the home camera placement frames the field
// there (the main camera's fit; its eye stands where "CAMERA_VIEW_0" is). Empty without a camera.
std::vector<ScreenBox> fieldInSight(engine::Engine& engine, glm::vec2 screenPixels);
// The same for any world boxes.
std::vector<ScreenBox> onScreen(engine::Engine& engine, glm::vec2 screenPixels,
                                std::span<const WorldBox> boxes);

// ---------------------------------------------------------------- the interface
// Canvases scale by the screen's short side: it is always 720 canvas units, so a landscape canvas is 720 high
// and at least 900 wide, a portrait one 720 wide and 900 to 1600 high. Three forms share out the space:
//   Wide    landscape at least 1180 units wide (16:9, 5:3, 20:9, 21:9): panels in the corners, a row of
//           controls at the top centre, upgrades at the bottom right;
//   Medium  narrower landscape (4:3, 5:4): the HUD panels stack in a left column, upgrades in a bottom row;
//   Tall    portrait: as Medium, with the home menu under the title instead of beside it.
enum class Form { Wide, Medium, Tall };

inline constexpr float kShortSide = 720.f;
inline constexpr float kWideFromWidth = 1180.f;
// A touch target of 48 dp: a phone's short side is about 360 dp, so 48 dp is 96 canvas units.
inline constexpr float kTouchMin = 96.f;

// In canvas units: the interface scale makes the units larger, so fewer fit the screen.
glm::vec2 canvasSize(glm::vec2 screenPixels, float interfaceScale = 1.f);
Form formFor(glm::vec2 screenPixels, float interfaceScale = 1.f);

inline constexpr glm::vec2 kTopLeft{0.f, 1.f}, kTop{0.5f, 1.f}, kTopRight{1.f, 1.f};
inline constexpr glm::vec2 kLeft{0.f, 0.5f}, kCentre{0.5f, 0.5f}, kRight{1.f, 0.5f};
inline constexpr glm::vec2 kBottomLeft{0.f, 0.f}, kBottom{0.5f, 0.f}, kBottomRight{1.f, 0.f};

// Where a rectangle sits in its parent: anchor point, offset from it and size, in canvas units.
struct Placement {
    glm::vec2 anchor{0.5f};
    glm::vec2 position{0.f};
    glm::vec2 size{100.f};
};
struct Placements {
    Placement wide, medium, tall;
    const Placement& operator[](Form f) const {
        return f == Form::Wide ? wide : f == Form::Medium ? medium : tall;
    }
};
inline Placements same(Placement p) {
    return {p, p, p};
}

// Re-places the rectangles registered with it whenever the screen's form changes (and when its canvas is
// shown). Lives on a canvas root; `adapt` adds it on first use.
//
// It also caps the player's interface scale for its canvas (Canvas::maxInterfaceScale) at the largest one,
// in 5 % steps, at which its solid rectangles still lie on the screen and clear of each other: a larger
// interface takes the form a smaller screen would, and stops growing where even that no longer holds.
class AdaptiveLayout : public engine::Cloneable<AdaptiveLayout, engine::Behaviour> {
public:
    struct Entry {
        engine::Ref<engine::GameObject> object;
        Placements placements;
        // Kept on the screen and clear of the other solid entries; a line of text over the field is not.
        bool solid = true;
    };
    std::vector<Entry> entries;
    // The entries are shown one at a time (the tutorial's panels), so they are not checked against each
    // other.
    bool oneAtATime = false;
    // The solid entries also keep clear of the base and the approaches' entry stretches (fieldInSight), and
    // the overlay's of the base and the tutorial's shot: an interface scale that would cover them is not
    // taken.
    bool keepFieldInSight = false;
    // The root of a canvas shown over this one (the tutorial over the HUD): this layout places it too, at the
    // same interface scale, with each of its entries kept clear of this one's. Set with `layOver`.
    engine::Ref<engine::GameObject> overlay;
    void onEnable() override { apply(true); }
    void update() override { apply(false); }
    void apply(bool force);
    // The interface scale the canvas was last laid out at.
    float scale() const { return scale_; }

private:
    friend void layOver(engine::GameObject*, engine::GameObject*);
    void placeAll(Form f, float scale, bool force);

    bool led_ = false; // an overlay: placed by the layout it lies over
    int applied_ = -1;
    glm::vec2 screen_{0.f};
    float wanted_ = 0.f, scale_ = 1.f;
};

// Whether the solid entries (direct children of the canvas root) of `layout` lie on a screen of this size at
// this interface scale, clear of each other, and each of `overlay`'s (if any) clear of them.
bool fitsAt(const AdaptiveLayout& layout, const AdaptiveLayout* overlay, glm::vec2 screenPixels, float scale);
// The largest interface scale up to `wanted`, in 5 % steps down to 100 %, at which they fit (100 % when none
// does: the layouts are drawn for it). Below 100 % everything has room: `wanted` itself.
float fittingScale(const AdaptiveLayout& layout, const AdaptiveLayout* overlay, glm::vec2 screenPixels,
                   float wanted);
// Lays the canvas `over` (with its own adaptive layout) over `under`'s: see AdaptiveLayout::overlay.
void layOver(engine::GameObject* under, engine::GameObject* over);

// Places `o` now by the current form and keeps it placed as the form changes (again for the same object:
// the new placements replace the old). `canvasRoot` is the object
// with the Canvas (the rectangle may sit anywhere under it).
void adapt(engine::GameObject* canvasRoot, engine::GameObject* o, const Placements& p, bool solid = true);

// ---------------------------------------------------------------- slots for the controls added elsewhere
// In-game HUD, on the canvas "INGAME_UI". Monsters come into view at the top and the two sides of the screen
// and march on the base in the middle; the ground in front of the base is the one stretch no monster
// crosses. So in landscape the HUD lives there: the controls (pause, camera view, interface mode and the x2
// fast-forward toggle, 96 units square) in a row at the bottom left, under hit points, gold and the wave;
// the upgrades at the bottom right, under the score. In portrait the camera shows the field in the upper
// part of the screen and the HUD fills the ground below it: the upgrade row at the bottom, the reload bar
// and the controls above it, then hit points and gold beside the score, and the wave.
Placements controlSlot(int slot); // 0 pause, 1 camera, 2 mode switch, 3 fast-forward
inline Placements fastForwardSlot() {
    return controlSlot(3);
}
// The "next wave now" control: beside the wave panel.
Placements callWaveSlot();
// The wave banner ("WAVE 12") across the field above the base; in the Medium form it would cover the open
// tutorial panel, so hide it while `_waitingForGuideTap` is set.
Placements waveBannerSlot();
// The one-line next-wave preview, on a plate of its own: above the score when wide, above the wave when
// stacked in landscape, beside the wave panel in portrait.
Placements nextWavePreviewSlot();

// Home screen: the menu panel "MENU" (on the canvas "HOME_UI") has five entry rows and, under them, a row for
// the Relaxed / Normal / Hard selector. Entries are relative to the menu panel.
inline constexpr int kMenuEntries = 5; // new game, continue, bonus, leaderboards, settings
Placement menuEntry(int row);          // row 4 is SETTINGS
Placement difficultySelectorSlot(int entries = kMenuEntries); // inside the menu panel, under the entries
// The menu panel sized for `entries` rows, with room for the selector when `selector` is set. The home screen
// builds it for its four entries; whoever adds the settings entry and the selector re-places "MENU" with
// adapt(homeCanvas, menu, menuPanel(5, true)) (adapting an object again replaces its placements).
Placements menuPanel(int entries = 4, bool selector = false);

// Pause screen: entries relative to the panel "PAUSE_PANEL": 0 resume, 1 save, 2 settings, 3 quit.
Placement pauseEntry(int row);
inline Placement pauseSettingsSlot() {
    return pauseEntry(2);
}

} // namespace scene::layout
