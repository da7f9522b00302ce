// Shadows and highlights. Floats: f2 shadows "shd", f3 highlights "hlt" (−1 … 1). Every
// un-premultiplied channel x goes through the renderer's curve, shadowsHighlightsCurve
// (app/render/grade_math.cpp): clamp(x + shd·x·(1 − x)³ + hlt·x³·(1 − x), 0, 1). 0 and 0 leave the
// picture as it is.
uniform sampler2D sampler0;
uniform float f2;
uniform float f3;
varying vec2 v_tex;

vec3 curve(vec3 x) {
    vec3 inv = vec3(1.0) - x;
    return clamp(x + f2 * x * inv * inv * inv + f3 * x * x * x * inv, 0.0, 1.0);
}

void main() {
    vec4 c = texture2D(sampler0, v_tex);
    if (c.a <= 0.0) {
        gl_FragColor = vec4(0.0);
        return;
    }
    gl_FragColor = vec4(curve(c.rgb / c.a) * c.a, c.a);
}
