/*
 * Turns the repeated steps of building the scene into single calls: 3D helpers give an object a
 * mesh and a material, interface helpers make a canvas, place rectangles under it and add images
 * or text to them. The interface helpers stack: a button is a rectangle with an image, a click
 * component and, if wanted, a stretched text child. The pointers returned let callers adjust what
 * was just built.
 */
#include "scene/SceneBuild.h"

#include "engine/core/Math.h"

namespace scene {

using namespace engine;

// A new material per call, so a caller may set its texture or culling afterwards without changing
// another object's look.
MaterialPtr SceneBuild::material(const glm::vec4& colour, render::Shading shading) {
    auto m = std::make_shared<render::Material>();
    m->colour = colour;
    m->shading = shading;
    return m;
}

GameObject* SceneBuild::meshObject(const std::string& name, GameObject* parent, render::Mesh mesh,
                                   MaterialPtr mat, const glm::vec3& localPos, const glm::vec3& localEuler) {
    GameObject* o = engine.create(name, parent);
    o->setLocalPosition(localPos);
    o->setLocalEuler(localEuler);
    auto* f = o->addComponent<render::MeshFilter>();
    // The mesh is moved into a shared pointer of its own, so two objects built here never share
    // geometry.
    f->mesh = std::make_shared<render::Mesh>(std::move(mesh));
    o->addComponent<render::MeshRenderer>()->material = std::move(mat);
    return o;
}

// Created without a parent, so a canvas is a root object; its contents are attached by passing it
// as parent to the other helpers.
GameObject* SceneBuild::canvas(const std::string& name, int sortOrder) {
    GameObject* o = engine.create(name);
    auto* c = o->addComponent<ui::Canvas>();
    c->sortOrder = sortOrder;
    c->matchShortSide = true;
    return o;
}

GameObject* SceneBuild::rect(const std::string& name, GameObject* parent, glm::vec2 anchor, glm::vec2 pos,
                             glm::vec2 size) {
    GameObject* o = engine.create(name, parent);
    o->addComponent<ui::RectTransform>()->place(anchor, pos, size);
    return o;
}

GameObject* SceneBuild::stretched(const std::string& name, GameObject* parent, glm::vec4 margins) {
    GameObject* o = engine.create(name, parent);
    o->addComponent<ui::RectTransform>()->stretch(margins);
    return o;
}

ui::Image* SceneBuild::image(GameObject* o, const glm::vec4& colour,
                             std::shared_ptr<render::Texture> sprite) {
    auto* i = o->addComponent<ui::Image>();
    i->color = colour;
    i->sprite = std::move(sprite);
    return i;
}

ui::Text* SceneBuild::text(GameObject* o, const std::string& s, float size, const glm::vec4& colour,
                           ui::TextAnchor anchor, bool bold) {
    auto* t = o->addComponent<ui::Text>();
    t->text = s;
    t->fontSize = size;
    t->color = colour;
    t->anchor = anchor;
    t->bold = bold;
    // Text lets touches through, so a label lying over a button does not take the button's clicks.
    t->raycastTarget = false;
    return t;
}

GameObject* SceneBuild::button(const std::string& name, GameObject* parent, glm::vec2 anchor, glm::vec2 pos,
                               glm::vec2 size, const std::string& label, const std::string& operation,
                               std::function<void()> onClick, float fontSize, const glm::vec4& fill) {
    GameObject* o = rect(name, parent, anchor, pos, size);
    auto* img = image(o, fill);
    img->cornerRadius = 10.f;
    auto* btn = o->addComponent<ui::Button>();
    btn->operation = operation;
    btn->onClick = std::move(onClick);
    // An empty label makes no text child, which leaves room for a caller's own text. Otherwise
    // "SETTINGS_BACK" gets a child named "SETTINGS_BACK_LABEL" that fills it.
    if (!label.empty()) {
        GameObject* l = stretched(name + "_LABEL", o);
        text(l, label, fontSize, palette::kUiText, ui::TextAnchor::Center, true);
    }
    return o;
}

} // namespace scene
