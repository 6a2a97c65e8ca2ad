// The renderer's GLSL sources: meshes, particle billboards and UI quads. The bodies are shared
// by desktop GL 3.3 core and GLES 3.0; GlRenderer puts the version line in front.
#pragma once

namespace ps::gl_shaders {

// MAX_JOINTS is not defined here, so it must be defined ahead of this text when the shader is
// compiled. Joint indices arrive as floats, hence the rounding by 0.5. A slot with zero weight, or
// an index at or past uJointCount, adds nothing. With affine joint matrices skin[3][3] is
// therefore the sum of the weights used. Weights need not add up to 1: with 0.5 and 0.3, position
// is scaled by 0.8 in xyz and w alike, and the perspective divide cancels it. The normal has no w
// to do that, so it is rescaled by its length.
inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec4 aJoints;
layout(location = 5) in vec4 aWeights;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform int uJointCount;  // 0: not skinned
uniform mat4 uJoints[MAX_JOINTS];
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
mat4 Joint(float index, float weight) {
    int j = int(index + 0.5);
    return weight != 0.0 && j < uJointCount ? uJoints[j] * weight : mat4(0.0);
}
void main() {
    vec4 position = vec4(aPosition, 1.0);
    vec3 normal = aNormal;
    if (uJointCount > 0) {
        mat4 skin = Joint(aJoints.x, aWeights.x) + Joint(aJoints.y, aWeights.y) +
                    Joint(aJoints.z, aWeights.z) + Joint(aJoints.w, aWeights.w);
        if (skin[3][3] == 0.0) skin = mat4(1.0);  // unweighted vertices stay put
        position = skin * position;
        vec3 n = mat3(skin) * normal;
        float len = length(n);
        normal = len > 0.0 ? n / len : normal;
    }
    vNormal = uNormalMatrix * normal;
    vColor = aColor;
    vUv = aUv;
    gl_Position = uViewProjection * (uModel * position);
}
)";

// Built with or without TEXTURED, which decides at compile time whether the sampler is read. The
// normal is normalised again because interpolating between vertices shortens it. uLightDirection
// points the way the light travels, so it is negated before the dot product, and surfaces facing
// away get the ambient part alone. With ambient 0.3, light 0.7 and a surface tilted 60 degrees
// from the light, d is 0.5 and the colour is scaled by 0.65. Alpha is never lit.
inline constexpr const char* kMeshFragment = R"(
#ifdef GL_ES
precision mediump float;
#endif
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform float uLit;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
layout(location = 0) out vec4 fragColor;
void main() {
#ifdef TEXTURED
    vec4 c = vColor * uColor * texture(uTexture, vUv);
#else
    vec4 c = vColor * uColor;  // untextured draws skip the sampler: it is most of the fill cost
#endif
    if (uLit > 0.5) {
        vec3 n = normalize(vNormal);
        float d = max(dot(n, -uLightDirection), 0.0);
        c.rgb *= uAmbient + uLightColor * d;
    }
    fragColor = c;
}
)";

// No corner attribute is needed: vertex ids 0 to 3 give corners (0,0), (1,0), (0,1) and (1,1), in
// triangle strip order. Both attributes must therefore advance per instance, and ids must stay
// within 0 to 3. aCenterSize.w is the full edge length, so a size of 2 puts corners 1 either side
// of the centre, provided uRight and uUp are unit length.
inline constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec4 aCenterSize;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vUv = corner;
    vColor = aColor;
    vec2 o = (corner - 0.5) * aCenterSize.w;
    vec3 p = aCenterSize.xyz + uRight * o.x + uUp * o.y;
    gl_Position = uViewProjection * vec4(p, 1.0);
}
)";

// Tint and texel multiply in alpha too, so a half-transparent tint on a half-transparent texel
// gives 0.25.
inline constexpr const char* kParticleFragment = R"(
#ifdef GL_ES
precision mediump float;
#endif
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = vColor * texture(uTexture, vUv);
}
)";

// aLocal runs 0 to 1 over the quad apart from aUv, so fills and shapes still work when aUv covers
// just part of a texture. aFill and aShape must be equal at every vertex of a quad, because the
// fragment shader tells kinds apart by thresholds and interpolation would blend them. For example,
// a radial fill with origin 0, amount 0.25 and clockwise 0 starts at -90 degrees and keeps the
// quarter where local x is above 0.5 and y below it.
inline constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aFill;
layout(location = 5) in vec4 aShape;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec4 vFill;
out vec4 vShape;
void main() {
    vUv = aUv;
    vColor = aColor;
    vLocal = aLocal;
    vFill = aFill;
    vShape = aShape;
    gl_Position = uProjection * vec4(aPosition, 0.0, 1.0);
}
)";

// vFill: x = kind (0 image, 1 radial fill, 2 text coverage), y = amount, z = origin, w = clockwise.
// vShape: x = shape (0 rect, 1 rounded rect, 2 circle, 3 ring), y = corner radius or ring
// thickness, zw = quad size in UI pixels.
inline constexpr const char* kUiFragment = R"(
#ifdef GL_ES
precision mediump float;
#endif
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec4 vFill;
in vec4 vShape;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;
const float TAU = 6.28318530718;
void main() {
    vec4 c = vColor;
    vec4 t = texture(uTexture, vUv);
    if (vFill.x > 1.5) {
        c.a *= t.r;
    } else {
        c *= t;
    }
    if (vFill.x > 0.5 && vFill.x < 1.5) {
        vec2 d = vLocal - 0.5;
        float a = atan(d.y, d.x);
        float start = (vFill.z - 1.0) * (TAU * 0.25);
        if (vFill.z < 0.5) start = -TAU * 0.25;
        float rel = vFill.w > 0.5 ? start - a : a - start;
        rel = mod(rel + 2.0 * TAU, TAU);
        if (rel > vFill.y * TAU) discard;
    }
    if (vShape.x > 0.5) {
        float d;
        if (vShape.x < 1.5) {
            vec2 size = vShape.zw;
            vec2 p = (vLocal - 0.5) * size;
            float r = min(vShape.y, 0.5 * min(size.x, size.y));
            vec2 q = abs(p) - (0.5 * size - r);
            d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        } else {
            // Circles and rings fill the quad, as a round sprite stretched over it would.
            vec2 p = (vLocal - 0.5) * 2.0;
            float l = length(p);
            d = l - 1.0;
            if (vShape.x > 2.5) d = max(d, (1.0 - vShape.y) - l);
        }
        float aa = max(fwidth(d), 1e-4);
        c.a *= clamp(0.5 - d / aa, 0.0, 1.0);
    }
    fragColor = c;
}
)";

}  // namespace ps::gl_shaders
