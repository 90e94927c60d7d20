// Mesh data, its recalculations and the procedural builders.
#include "engine/render/Mesh.h"
#include "engine/render/MeshBuilders.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace engine::render;

namespace {

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The cross product is not normalised: its direction follows the winding and its length is twice
// the triangle's area. Callers use both, so keep it unscaled.
glm::vec3 faceNormal(const Mesh& m, std::size_t t) {
    const auto& p = m.positions();
    const auto& i = m.indices();
    return glm::cross(p[i[t * 3 + 1]] - p[i[t * 3]], p[i[t * 3 + 2]] - p[i[t * 3]]);
}

// Every triangle of a mesh that is convex around `centre` must face away from it.
void expectOutward(const Mesh& m, const glm::vec3& centre, const std::string& what) {
    // Without triangles the loop below would pass without checking anything. A failed ASSERT here
    // leaves only this helper, and the calling test goes on.
    ASSERT_GT(m.triangleCount(), 0u) << what;
    const auto& p = m.positions();
    const auto& i = m.indices();
    for (std::size_t t = 0; t < m.triangleCount(); ++t) {
        const glm::vec3 mid = (p[i[t * 3]] + p[i[t * 3 + 1]] + p[i[t * 3 + 2]]) / 3.f;
        ASSERT_GT(glm::dot(faceNormal(m, t), mid - centre), 0.f) << what << " triangle " << t;
    }
}

// Adds up the triangles that lie flat in the plane at the given z. Looking at one corner's z is
// enough, because a normal along Z means the other two corners share it. Areas carry no sign, so
// overlapping triangles raise the sum.
float capArea(const Mesh& m, float z) {
    float area = 0.f;
    for (std::size_t t = 0; t < m.triangleCount(); ++t) {
        const glm::vec3 n = faceNormal(m, t);
        if (std::abs(m.positions()[m.indices()[t * 3]].z - z) < 1e-5f &&
            std::abs(n.x) + std::abs(n.y) < 1e-5f)
            area += glm::length(n) * 0.5f;
    }
    return area;
}

} // namespace

TEST(Mesh, BuildersMakeClosedShapesFacingOutwards) {
    struct Case {
        std::string name;
        std::function<Mesh()> make;
    };
    const Case cases[] = {
        {"box",
         [] {
             return makeBox({1, 2, 3});
         }},
        {"cylinder", [] { return makeCylinder(1.f, 0.5f, 2.f, 7); }},
        {"smooth cylinder", [] { return makeCylinder(1.f, 1.f, 2.f, 12, kWhite, false); }},
        {"cone", [] { return makeCone(1.f, 2.f, 5); }},
        {"sphere", [] { return makeSphere(1.f, 1); }},
        {"smooth sphere", [] { return makeSphere(2.f, 2, kWhite, false); }},
        {"capsule", [] { return makeCapsule(0.5f, 3.f, 8, 3); }},
    };
    for (const Case& c : cases) {
        // The shapes are built around the origin, so a vertex position also serves as its outward
        // direction in the checks below.
        const Mesh m = c.make();
        expectOutward(m, glm::vec3(0.f), c.name);
        // Normals from the builder agree with the winding (they point outward too).
        for (std::size_t v = 0; v < m.vertexCount(); ++v)
            ASSERT_GT(glm::dot(m.normals()[v], m.positions()[v]), -1e-4f) << c.name << " vertex " << v;
        EXPECT_EQ(m.colours().size(), m.vertexCount()) << c.name;
        EXPECT_EQ(m.uvs().size(), m.vertexCount()) << c.name;
    }
}

TEST(Mesh, BoundsAndSizesOfBuiltShapes) {
    const Mesh box = makeBox({1, 2, 3});
    // Six faces with four vertices each. Corners are not shared between faces, so every face can
    // have its own flat normal.
    EXPECT_EQ(box.vertexCount(), 24u);
    EXPECT_EQ(box.triangleCount(), 12u);
    EXPECT_EQ(box.bounds().size(), glm::vec3(1, 2, 3));
    EXPECT_EQ(box.bounds().center, glm::vec3(0.f));
    const Mesh capsule = makeCapsule(0.5f, 3.f, 8, 3);
    // The length of 3 includes both round ends, and the width is twice the radius of 0.5.
    EXPECT_NEAR(capsule.bounds().size().y, 3.f, 1e-5f);
    EXPECT_NEAR(capsule.bounds().size().x, 1.f, 0.05f);
    GridSpec g;
    g.size = {10, 20};
    g.cellsX = 4;
    g.cellsZ = 8;
    g.height = [](float x, float z) { return x + z * 0.1f; };
    const Mesh grid = makeGrid(g);
    EXPECT_EQ(grid.triangleCount(), 4u * 8u * 2u);
    // The grid is centred, so x runs from -5 to 5 and z from -10 to 10. The height x + 0.1z is
    // then lowest at -5 - 1 = -6 and highest at 6.
    EXPECT_NEAR(grid.bounds().min().y, -5.f - 1.f, 1e-4f);
    EXPECT_NEAR(grid.bounds().max().y, 5.f + 1.f, 1e-4f);
    for (std::size_t t = 0; t < grid.triangleCount(); ++t)
        ASSERT_GT(faceNormal(grid, t).y, 0.f);
}

TEST(Mesh, GridColourCallbackIsAskedPerFaceWhenFlat) {
    GridSpec g;
    g.cellsX = g.cellsZ = 3;
    // The height jumps from 0 to 2 where x passes 0, so the grid has level faces as well as
    // sloping ones.
    g.height = [](float x, float) { return x > 0.f ? 2.f : 0.f; };
    int calls = 0;
    g.colour = [&](const glm::vec3&, const glm::vec3& n) {
        ++calls;
        return n.y > 0.99f ? glm::vec4(0, 1, 0, 1) : glm::vec4(0.5f, 0.4f, 0.3f, 1);
    };
    const Mesh m = makeGrid(g);
    // 3 x 3 cells of two triangles each make 18 faces, so the callback runs once per face and not
    // once per corner.
    EXPECT_EQ(calls, 18);
    // Each face is one colour and matches its own normal.
    for (std::size_t t = 0; t < m.triangleCount(); ++t) {
        const auto& idx = m.indices();
        const glm::vec4 c = m.colours()[idx[t * 3]];
        EXPECT_EQ(c, m.colours()[idx[t * 3 + 1]]);
        // Compares two yes-or-no answers: a face is pure green exactly when it is nearly level.
        // This catches a callback given another face's normal.
        EXPECT_EQ(c.g == 1.f, glm::normalize(faceNormal(m, t)).y > 0.99f);
    }
}

TEST(Mesh, ExtrusionOfAConcaveOutlineCoversItExactly) {
    // An L shape, given clockwise: the caps must cover its area of 3, once, and face out of the ends.
    const glm::vec2 outline[] = {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}};
    const Mesh m = makeExtrusion(outline, 1.f);
    // The L is a 2 x 2 square without one 1 x 1 corner, so its area is 3. A triangle reaching
    // across the notch or overlapping another would push the sum above that.
    EXPECT_NEAR(capArea(m, 0.5f), 3.f, 1e-4f);
    EXPECT_NEAR(capArea(m, -0.5f), 3.f, 1e-4f);
    for (std::size_t t = 0; t < m.triangleCount(); ++t) {
        const glm::vec3 n = faceNormal(m, t);
        const float z = m.positions()[m.indices()[t * 3]].z;
        if (std::abs(n.x) + std::abs(n.y) < 1e-5f) {
            // The caps sit at z = 0.5 and z = -0.5. The product is positive only if the normal
            // points to the same side as the cap, which means outwards at both ends.
            EXPECT_GT(n.z * z, 0.f);
        }
    }
    EXPECT_EQ(m.bounds().size(), glm::vec3(2, 2, 1));
}

TEST(Mesh, RecalculatedNormalsMatchFlatFaces) {
    Mesh box = makeBox(glm::vec3(2.f));
    const std::vector<glm::vec3> built = box.normals();
    // The box shares no corners between faces, so recalculating must give back the builder's
    // normals.
    box.recalculateNormals();
    for (std::size_t i = 0; i < built.size(); ++i) {
        EXPECT_NEAR(glm::dot(box.normals()[i], built[i]), 1.f, 1e-5f);
    }
    // Shared corners are smoothed; unsharing makes them flat again.
    Mesh sphere = makeSphere(1.f, 1, kWhite, false);
    sphere.recalculateNormals();
    // A shared vertex gets a blend of its faces' normals, which on a sphere points nearly straight
    // out; 0.95 allows about 18 degrees.
    for (std::size_t i = 0; i < sphere.vertexCount(); ++i)
        EXPECT_GT(glm::dot(sphere.normals()[i], glm::normalize(sphere.positions()[i])), 0.95f);
    // Afterwards triangle t owns vertices 3t to 3t + 2, and the loop below relies on that.
    unshareVertices(sphere);
    EXPECT_EQ(sphere.vertexCount(), sphere.triangleCount() * 3);
    for (std::size_t t = 0; t < sphere.triangleCount(); ++t) {
        const glm::vec3 n = glm::normalize(faceNormal(sphere, t));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(glm::dot(sphere.normals()[t * 3 + k], n), 1.f, 1e-5f);
    }
}

TEST(Mesh, FlatteningHalfAMeshKeepsEverythingFinite) {
    // What an explosion slice does: push every vertex on one side of a plane onto it, then recalculate.
    Mesh m = makeSphere(1.f, 2);
    // The plane passes through the origin, so the dot product with this unit vector is a point's
    // signed distance from it.
    const glm::vec3 n = glm::normalize(glm::vec3(1, 2, 3));
    for (glm::vec3& p : m.editPositions()) {
        const float d = glm::dot(n, p);
        // Taking away the distance along the normal puts the point on the plane. For example (0,
        // 0, 1) has d = 0.802 and ends at z = 0.357. Triangles that stood edge-on to the plane can
        // shrink to almost nothing, where a plain normalise could give NaN.
        if (d > 0.f) p -= n * d;
    }
    m.recalculateNormals();
    m.recalculateBounds();
    // Tangents come after normals because they are made perpendicular to them.
    m.recalculateTangents();
    for (const glm::vec3& v : m.normals()) {
        ASSERT_TRUE(finite(v));
        ASSERT_NEAR(glm::length(v), 1.f, 1e-4f);
    }
    for (const glm::vec4& t : m.tangents()) {
        ASSERT_TRUE(finite(glm::vec3(t)));
        // w holds only a sign, the handedness of the tangent frame, so no other value is valid.
        ASSERT_TRUE(t.w == 1.f || t.w == -1.f);
    }
    for (const glm::vec3& p : m.positions())
        ASSERT_LE(glm::dot(n, p), 1e-5f);
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& p : m.positions()) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    EXPECT_LT(glm::length(m.bounds().min() - lo), 1e-5f); // tight around the moved vertices
    EXPECT_LT(glm::length(m.bounds().max() - hi), 1e-5f);
    // What remains of the unit sphere has no z above about 0.6, so bounds kept from before the
    // edit would fail.
    EXPECT_LT(hi.z, 0.99f);
}

TEST(Mesh, TangentsFollowUvsAndArePerpendicularToNormals) {
    Mesh plane = makePlane({2, 2}); // u along +X, v along +Z
    plane.recalculateTangents();
    ASSERT_EQ(plane.tangents().size(), plane.vertexCount());
    for (std::size_t i = 0; i < plane.vertexCount(); ++i) {
        EXPECT_NEAR(glm::dot(glm::vec3(plane.tangents()[i]), plane.normals()[i]), 0.f, 1e-5f);
        EXPECT_NEAR(plane.tangents()[i].x, 1.f, 1e-5f);
    }
    Mesh noUv = makeBox(glm::vec3(1.f));
    // Without UVs nothing sets a direction for the tangent, so any unit vector perpendicular to
    // the normal will do.
    noUv.setUvs({});
    noUv.recalculateTangents();
    for (std::size_t i = 0; i < noUv.vertexCount(); ++i) {
        EXPECT_NEAR(glm::length(glm::vec3(noUv.tangents()[i])), 1.f, 1e-5f);
        EXPECT_NEAR(glm::dot(glm::vec3(noUv.tangents()[i]), noUv.normals()[i]), 0.f, 1e-5f);
    }
}

TEST(Mesh, EmptyAndBrokenMeshesAreHarmless) {
    Mesh empty;
    EXPECT_TRUE(empty.empty());
    empty.recalculateNormals();
    empty.recalculateBounds();
    empty.recalculateTangents();
    // An empty mesh must report size zero and not the inverted box of a search for minimum and
    // maximum that saw no points.
    EXPECT_EQ(empty.bounds().size(), glm::vec3(0.f));
    unshareVertices(empty);
    EXPECT_EQ(empty.vertexCount(), 0u);

    // Out-of-range indices and a collapsed triangle: normals stay unit length, broken triangles are skipped.
    Mesh broken;
    broken.setPositions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 2}});
    // Eleven indices make three whole triangles, and the last two are left over. The second
    // triangle points at vertex 99 of 4, and the third uses vertex 3 three times.
    broken.setIndices({0, 1, 2, 0, 1, 99, 3, 3, 3, 0, 1});
    EXPECT_EQ(broken.triangleCount(), 3u);
    broken.recalculateNormals();
    for (const glm::vec3& v : broken.normals())
        EXPECT_NEAR(glm::length(v), 1.f, 1e-5f);
    EXPECT_EQ(broken.normals()[3], glm::vec3(0, 1, 0)); // only in a collapsed triangle
    unshareVertices(broken);
    // Unsharing drops the triangle with index 99 but keeps the collapsed one, whose indices are
    // valid.
    EXPECT_EQ(broken.triangleCount(), 2u);
}

TEST(Mesh, EditsBumpTheVersionAndCopiesAreIndependent) {
    Mesh a = makeBox(glm::vec3(1.f));
    // The version lets a user of the mesh notice changes, so asking for editable positions must
    // raise it.
    const auto v0 = a.version();
    a.editPositions()[0].x += 1.f;
    EXPECT_GT(a.version(), v0);
    Mesh b = a;
    b.editPositions()[0].x = 42.f;
    EXPECT_NE(a.positions()[0].x, 42.f);
    EXPECT_EQ(b.indices(), a.indices());
    // A copy starts without GPU data of its own.
    EXPECT_EQ(b.gpuData(), nullptr);
    const auto v1 = b.version();
    b = a; // assignment is a change too
    // The version must rise above b's own earlier one; if it could stay or fall, a holder of the
    // old number might miss the new content.
    EXPECT_GT(b.version(), v1);
}

TEST(Mesh, AppendTransformsTintsAndKeepsMirroredPartsOutward) {
    Mesh target;
    append(target, makeBox(glm::vec3(1.f), {1, 0, 0, 1}), glm::translate(glm::mat4(1.f), {5, 0, 0}),
           {0.5f, 1, 1, 1});
    const glm::mat4 mirrored =
        glm::translate(glm::mat4(1.f), {-5, 0, 0}) * glm::scale(glm::mat4(1.f), {-1, 1, 1});
    Mesh part = makeBox(glm::vec3(1.f));
    setBone(part, 3);
    append(target, part, mirrored);
    EXPECT_EQ(target.vertexCount(), 48u);
    // The tint multiplies the part's colour: red (1, 0, 0, 1) times (0.5, 1, 1, 1).
    EXPECT_EQ(target.colours()[0], glm::vec4(0.5f, 0, 0, 1));
    EXPECT_NEAR(target.bounds().min().x, -5.5f, 1e-5f);
    EXPECT_NEAR(target.bounds().max().x, 5.5f, 1e-5f);
    // The first box has no bones: it gets bone 0; the second keeps its own.
    ASSERT_EQ(target.boneIndices().size(), 48u);
    EXPECT_EQ(target.boneIndices()[0], 0);
    EXPECT_EQ(target.boneIndices()[47], 3);
    const auto& p = target.positions();
    const auto& idx = target.indices();
    for (std::size_t t = 0; t < target.triangleCount(); ++t) {
        const glm::vec3 mid = (p[idx[t * 3]] + p[idx[t * 3 + 1]] + p[idx[t * 3 + 2]]) / 3.f;
        // The two boxes stand at x = 5 and x = -5, so the sign of the triangle's middle tells
        // which box's centre to measure from.
        const glm::vec3 centre(mid.x > 0.f ? 5.f : -5.f, 0.f, 0.f);
        ASSERT_GT(glm::dot(faceNormal(target, t), mid - centre), 0.f) << t;
        // Checks the stored normals as well as the winding, since a mirrored part could have one
        // right and the other wrong.
        ASSERT_GT(glm::dot(target.normals()[idx[t * 3]], mid - centre), 0.f) << t;
    }
}
