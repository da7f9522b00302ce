// Face retouching inside up to four soft ellipses, the preview of the renderer's beauty filter
// (app/render/beauty_filter.cpp). Floats: f2 the smoothing opacity (beautySmoothOpacity), f3 the
// brightening "b" / 100, f4 the highlight softening "h" / 100, f5 the blur radius in pixels, f6 the
// number of ellipses n (0 … 4), then f7 … f22 four groups (x, y, w, h): centre and full size as
// fractions of the picture; only the first n count.
// Each ellipse weighs 1 to 0.6 of its half-sizes and fades to 0 at its edge (c²·(3 − 2c),
// c = clamp((1 − d) / 0.4, 0, 1), d the distance in half-sizes), the renderer's mask. Inside, the
// picture is mixed with a Gaussian blur of radius f5 by the smoothing opacity, then each channel x
// becomes p − k·(max(p − 0.72, 0) / 0.28)² with p = x^(1 / (0.45·b + 1)) and k = 0.14·h
// (beautyToneFilter). Outside every ellipse nothing changes.
uniform sampler2D sampler0;
uniform float f0;
uniform float f1;
uniform float f2;
uniform float f3;
uniform float f4;
uniform float f5;
uniform float f6;
uniform float f7;
uniform float f8;
uniform float f9;
uniform float f10;
uniform float f11;
uniform float f12;
uniform float f13;
uniform float f14;
uniform float f15;
uniform float f16;
uniform float f17;
uniform float f18;
uniform float f19;
uniform float f20;
uniform float f21;
uniform float f22;
varying vec2 v_tex;

float ellipseWeight(float index, vec4 e) {
    if (index >= f6 || e.z <= 0.0 || e.w <= 0.0) return 0.0;
    float d = length((v_tex - e.xy) / (0.5 * e.zw));
    float c = clamp((1.0 - d) / 0.4, 0.0, 1.0);
    return c * c * (3.0 - 2.0 * c);
}

vec3 tone(vec3 x) {
    vec3 p = pow(max(x, vec3(0.0)), vec3(1.0 / (0.45 * f3 + 1.0)));
    vec3 over = max(p - 0.72, vec3(0.0)) / 0.28;
    return clamp(p - 0.14 * f4 * over * over, 0.0, 1.0);
}

void main() {
    vec4 c = texture2D(sampler0, v_tex);
    float m = max(max(ellipseWeight(0.0, vec4(f7, f8, f9, f10)), ellipseWeight(1.0, vec4(f11, f12, f13, f14))),
                  max(ellipseWeight(2.0, vec4(f15, f16, f17, f18)), ellipseWeight(3.0, vec4(f19, f20, f21, f22))));
    if (m <= 0.0) {
        gl_FragColor = c;
        return;
    }
    vec4 smoothed = c;
    if (f5 > 0.5 && f2 > 0.0) {
        // A 9 × 9 Gaussian over the radius (sigma = radius / 2).
        vec2 stepPx = vec2(f5 / 4.0) / vec2(f0, f1);
        vec4 sum = vec4(0.0);
        float total = 0.0;
        for (int i = -4; i <= 4; ++i) {
            for (int j = -4; j <= 4; ++j) {
                float w = exp(-float(i * i + j * j) / 8.0);
                sum += texture2D(sampler0, v_tex + vec2(float(i), float(j)) * stepPx) * w;
                total += w;
            }
        }
        smoothed = sum / total;
    }
    vec4 mixed = mix(c, smoothed, clamp(f2, 0.0, 1.0));
    vec3 rgb = mixed.a > 0.0 ? mixed.rgb / mixed.a : vec3(0.0);
    vec4 retouched = vec4(tone(rgb) * mixed.a, mixed.a);
    gl_FragColor = mix(c, retouched, m);
}
