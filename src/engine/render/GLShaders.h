#pragma once
// GLSL sources of the GL renderer, written to the OpenGL ES 3.0 feature set; the version header, the
// variant #defines and the vertex inputs (from the vertex formats' attribute tables) are put in front at run
// time.
namespace engine::render::shaders {

// Lighting and fog are worked out per vertex: the models are flat-shaded low-poly, so per-pixel work would
// only cost fill rate (the renderer must run on llvmpipe). Shadows are looked up per pixel. Plain materials
// (no texture, one-sided) get their colour fully folded in the vertex shader; the others take the general
// path.
inline constexpr const char* kMeshCommon = R"(
#if defined(TEXTURED) || defined(TWO_SIDED)
#define GENERAL
#endif
)";

// DEPTH_ONLY: positions only, for the shadow map.
inline constexpr const char* kMeshVs = R"(
uniform mat4 uViewProj;
#ifdef SKINNED
uniform mat4 uBones[MAX_BONES];
#else
uniform mat4 uModel;
uniform mat3 uNormalMat;
#endif
uniform vec4 uColour;
uniform vec3 uLightDir; // towards the light
uniform vec3 uLightColour;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform vec3 uFogColour;
uniform vec3 uFog; // start, 1 / (end - start), on
#ifdef SHADOWS
uniform mat4 uShadowMat; // orthographic: no division needed
uniform float uNormalOffset;
out vec3 vShadow;
#endif
out vec4 vColour;
#ifdef GENERAL
out vec4 vLight; // diffuse front, diffuse back, ambient front, ambient back
out float vFog;
#ifdef TEXTURED
out vec2 vUv;
#endif
#elif defined(SHADOWS)
out vec3 vDiffuse;
#endif
void main() {
#ifdef SKINNED
    mat4 m = uBones[int(aBone + 0.5)];
#else
    mat4 m = uModel;
#endif
    vec4 w = m * vec4(aPos, 1.0);
#ifdef DEPTH_ONLY
    gl_Position = uViewProj * w;
#else
#ifdef SKINNED
    vec3 n = mat3(m) * aNormal;
#else
    vec3 n = uNormalMat * aNormal;
#endif
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
    float ndl = dot(n, uLightDir);
    vec4 c = aColour * uColour;
    float fog = uFog.z * clamp((distance(w.xyz, uCameraPos) - uFog.x) * uFog.y, 0.0, 1.0);
    // Sky-lit from above a little more than from below: low-poly faces read better.
    float skyUp = 0.8 + 0.2 * n.y;
#ifdef GENERAL
    vColour = c;
    vLight = vec4(max(ndl, 0.0), max(-ndl, 0.0), skyUp, 1.6 - skyUp);
    vFog = fog;
#ifdef TEXTURED
    vUv = aUv;
#endif
#elif defined(LIT)
    vec3 ambient = c.rgb * uAmbient * skyUp;
    vec3 diffuse = c.rgb * uLightColour * max(ndl, 0.0);
#ifdef SHADOWS
    vColour = vec4(mix(ambient, uFogColour, fog), c.a);
    vDiffuse = diffuse * (1.0 - fog);
#else
    vColour = vec4(mix(ambient + diffuse, uFogColour, fog), c.a);
#endif
#else
    vColour = vec4(mix(c.rgb, uFogColour, fog), c.a);
#endif
#ifdef SHADOWS
    vShadow = (uShadowMat * vec4(w.xyz + n * uNormalOffset, 1.0)).xyz;
#endif
    gl_Position = uViewProj * w;
#endif
}
)";

inline constexpr const char* kMeshFs = R"(
in vec4 vColour;
#ifdef GENERAL
in vec4 vLight;
in float vFog;
#ifdef TEXTURED
in vec2 vUv;
uniform sampler2D uTex;
#endif
#elif defined(SHADOWS)
in vec3 vDiffuse;
#endif
#ifdef SHADOWS
in vec3 vShadow;
uniform highp sampler2DShadow uShadowMap;
uniform vec2 uShadowTexel;
uniform float uShadowStrength;
#endif
uniform vec3 uLightColour;
uniform vec3 uAmbient;
uniform vec3 uFogColour;
layout(location = 0) out vec4 oColour;
#ifdef SHADOWS
// 1 in full light, 1 - strength in full shadow.
float lightAmount() {
    vec3 sp = vShadow;
    if (sp.x <= 0.0 || sp.y <= 0.0 || sp.x >= 1.0 || sp.y >= 1.0 || sp.z >= 1.0) return 1.0;
#ifdef SOFT_SHADOWS
    vec2 t = uShadowTexel * 0.75;
    float s = texture(uShadowMap, vec3(sp.xy + vec2(-t.x, -t.y), sp.z));
    s += texture(uShadowMap, vec3(sp.xy + vec2(t.x, -t.y), sp.z));
    s += texture(uShadowMap, vec3(sp.xy + vec2(-t.x, t.y), sp.z));
    s += texture(uShadowMap, vec3(sp.xy + vec2(t.x, t.y), sp.z));
    s *= 0.25;
#else
    float s = texture(uShadowMap, sp);
#endif
    return 1.0 - uShadowStrength * (1.0 - s);
}
#endif
void main() {
#ifdef GENERAL
#ifdef TEXTURED
    vec4 base = vColour * texture(uTex, vUv);
#else
    vec4 base = vColour;
#endif
#ifdef LIT
#ifdef TWO_SIDED
    vec2 k = gl_FrontFacing ? vLight.xz : vLight.yw;
#else
    vec2 k = vLight.xz;
#endif
    float diffuse = k.x;
#ifdef SHADOWS
    if (diffuse > 0.0) diffuse *= lightAmount();
#endif
    vec3 rgb = base.rgb * (uAmbient * k.y + uLightColour * diffuse);
#else
    vec3 rgb = base.rgb;
#endif
    oColour = vec4(mix(rgb, uFogColour, vFog), base.a);
#else
    vec4 c = vColour;
#ifdef SHADOWS
    if (vDiffuse.r + vDiffuse.g + vDiffuse.b > 0.0) c.rgb += vDiffuse * lightAmount();
#endif
    oColour = c;
#endif
}
)";

inline constexpr const char* kDepthFs = R"(
void main() {}
)";

// Full-screen triangle; vNdc in -1..1, vUv in 0..1. With SKY, vDir is the view ray of each corner,
// interpolated.
inline constexpr const char* kFullscreenVs = R"(
#ifdef SKY
uniform mat4 uInvViewProj;
out vec3 vDir;
#else
out vec2 vNdc;
out vec2 vUv;
#endif
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
#ifdef SKY
    vec4 a = uInvViewProj * vec4(p, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(p, 1.0, 1.0);
    vDir = b.xyz / b.w - a.xyz / a.w;
#else
    vNdc = p;
    vUv = p * 0.5 + 0.5;
#endif
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFs = R"(
in vec3 vDir;
uniform vec3 uTop;
uniform vec3 uHorizon;
layout(location = 0) out vec4 oColour;
void main() {
    float t = clamp(vDir.y * inversesqrt(dot(vDir, vDir)), 0.0, 1.0);
    t = t * (2.0 - t); // eases out: the horizon colour stays near the horizon
    oColour = vec4(mix(uHorizon, uTop, t), 1.0);
}
)";

// Effect quads in the world, or with OVERLAY 2D overlay quads in pixels. Effects have aMode, the overlay
// aExtra (local x, local y, fill amount, mode).
inline constexpr const char* kQuadVs = R"(
uniform mat4 uViewProj;
uniform vec2 uScale; // 2 / screen size
out vec3 vWorld;
out vec2 vUv;
out vec4 vColour;
out vec4 vExtra;
out float vMode;
void main() {
    vUv = aUv;
    vColour = aColour;
#ifdef OVERLAY
    vExtra = aExtra;
    gl_Position = vec4(aPos * uScale - 1.0, 0.0, 1.0);
#else
    vWorld = aPos;
    vMode = aMode;
    gl_Position = uViewProj * vec4(aPos, 1.0);
#endif
}
)";

// The effect quads' and (OVERLAY) the overlay's colours. Effect modes: 0 texture, 1 distance-field text,
// 2 soft round patch (glow halos, blob shadows); overlay modes: 0 texture, 1 distance-field text, 2 texture
// with radial fill.
inline constexpr const char* kQuadFs = R"(
in vec2 vUv;
in vec4 vColour;
#ifdef OVERLAY
in vec4 vExtra; // local x, local y (0..1 over the rect), fill amount, mode
#else
in vec3 vWorld;
in float vMode;
uniform vec3 uCameraPos;
uniform vec3 uFogColour;
uniform vec3 uFog;
uniform float uAdditive;
#endif
uniform sampler2D uTex;
layout(location = 0) out vec4 oColour;
// The glyph's edge, smoothed over about a pixel.
vec4 textColour(vec4 t) {
    float w = max(fwidth(t.a), 1e-4) * 0.7;
    return vec4(vColour.rgb, vColour.a * smoothstep(0.5 - w, 0.5 + w, t.a));
}
void main() {
#ifdef OVERLAY
    vec4 t = texture(uTex, vUv);
    if (vExtra.w > 1.5) {
        vec2 d = vExtra.xy - 0.5;
        float a = atan(d.x, d.y); // 0 at the top, growing clockwise
        if (a < 0.0) a += 6.2831853;
        if (a > vExtra.z * 6.2831853) discard;
    }
    oColour = vExtra.w > 0.5 && vExtra.w < 1.5 ? textColour(t) : vColour * t;
#else
    vec4 c;
    if (vMode > 1.5) { // no texture: the crowd's blob shadows are many such pixels
        vec2 d = vUv * 2.0 - 1.0;
        float k = max(1.0 - dot(d, d), 0.0);
        c = vec4(vColour.rgb, vColour.a * k * k);
    } else {
        vec4 t = texture(uTex, vUv);
        c = vMode > 0.5 ? textColour(t) : vColour * t;
    }
    float f = uFog.z * clamp((distance(vWorld, uCameraPos) - uFog.x) * uFog.y, 0.0, 1.0);
    if (uAdditive > 0.5) {
        c.a *= 1.0 - f; // additive things fade out rather than turning fog-coloured
    } else {
        c.rgb = mix(c.rgb, uFogColour, f);
    }
    oColour = c;
#endif
}
)";

// Quarter-size image filters: BRIGHT, bloom's bright pass (the part of the brightness above the threshold,
// in the pixel's own colour); BLUR, one axis of a Gaussian blur; neither, the texture as it is, laid over the
// window (the blend state decides how: blur with constant alpha, bloom added).
inline constexpr const char* kFilterFs = R"(
in vec2 vNdc;
in vec2 vUv;
uniform sampler2D uSrc;
uniform vec4 uBright; // threshold, intensity
uniform vec2 uDir;    // one texel along the blur axis
layout(location = 0) out vec4 oColour;
void main() {
#if defined(BRIGHT)
    vec3 c = texture(uSrc, vUv).rgb;
    float l = max(max(c.r, c.g), c.b);
    float k = max(l - uBright.x, 0.0) / max(1.0 - uBright.x, 0.01);
    oColour = vec4(c * k * uBright.y, 1.0);
#elif defined(BLUR)
    vec3 c = texture(uSrc, vUv).rgb * 0.2270270;
    c += texture(uSrc, vUv + uDir * 1.3846154).rgb * 0.3162162;
    c += texture(uSrc, vUv - uDir * 1.3846154).rgb * 0.3162162;
    c += texture(uSrc, vUv + uDir * 3.2307692).rgb * 0.0702703;
    c += texture(uSrc, vUv - uDir * 3.2307692).rgb * 0.0702703;
    oColour = vec4(c, 1.0);
#else
    oColour = vec4(texture(uSrc, vUv).rgb, 1.0);
#endif
}
)";

// Used when the scene went to a texture (ambient occlusion, grading or a kept depth texture, or the half-size
// scene behind a blur): variants by #define BLUR, GLOW (bloom), AO, GRADE, HALF_SCENE.
inline constexpr const char* kCompositeFs = R"(
in vec2 vNdc;
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uBlurred;
uniform sampler2D uGlowBlur;
uniform sampler2D uDepth;
uniform float uBlurAmount;
uniform vec4 uAo; // unused, intensity, near, far
uniform vec3 uLift;
uniform vec3 uGamma; // already inverted: 1 / gamma
uniform vec3 uGain;
uniform float uSaturation;
layout(location = 0) out vec4 oColour;
#ifdef AO
float linearDepth(float d) {
    float z = d * 2.0 - 1.0;
    return 2.0 * uAo.z * uAo.w / (uAo.w + uAo.z - z * (uAo.w - uAo.z));
}
#endif
void main() {
#ifdef HALF_SCENE
    vec3 c = texture(uScene, vUv).rgb;
#else
    ivec2 px = ivec2(gl_FragCoord.xy);
    vec3 c = texelFetch(uScene, px, 0).rgb;
#endif
#ifdef AO
    float d0 = linearDepth(texelFetch(uDepth, px, 0).r);
    float occ = 0.0;
    float range = 0.02 * d0 + 0.05;
    ivec2 size = textureSize(uDepth, 0) - 1;
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * 0.7853982;
        vec2 off = vec2(cos(a), sin(a)) * (6.0 * (1.0 + float(i & 1)));
        float di = linearDepth(texelFetch(uDepth, clamp(px + ivec2(off), ivec2(0), size), 0).r);
        float diff = d0 - di; // positive: the neighbour is in front
        occ += clamp(diff / range, 0.0, 1.0) * step(diff, range * 6.0);
    }
    float vignette = dot(vNdc, vNdc) * 0.12;
    c *= clamp(1.0 - uAo.y * (occ * 0.075 + vignette), 0.0, 1.0);
#endif
#ifdef BLUR
    c = mix(c, texture(uBlurred, vUv).rgb, uBlurAmount);
#endif
#ifdef GLOW
    c += texture(uGlowBlur, vUv).rgb;
#endif
#ifdef GRADE
    c = c * uGain + uLift * (1.0 - c);
    c = pow(max(c, vec3(0.0)), uGamma);
    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(l), c, uSaturation);
#endif
    oColour = vec4(c, 1.0);
}
)";

} // namespace engine::render::shaders
