// Chroma key with spill removal, after FFmpeg's chromakey and despill. Floats: f2 key Cb, f3 key Cr
// (0 … 255 scale), f4 similarity, f5 blend, f6 the pixel ratio × dpr (the child's pixels per chroma
// sample of the source), f7 the HD flag (1: the pixels' chroma by BT.709, 0: BT.601), f8 the spill
// mode (0 off, 1 green, 2 blue).
// The distance of a pixel is the mean over a 3 × 3 neighbourhood, f6 pixels apart, of
// sqrt((ΔCb² + ΔCr²) / (2·255²)); alpha = clamp((distance − similarity) / blend, 0, 1), or a hard
// step at the similarity when blend is 0. Kept pixels lose their spill as despill does (mix 0.5):
// green at most the mean of red and blue, or blue at most the mean of red and green.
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
varying vec2 v_tex;

vec2 chroma(vec3 rgb) {
    vec3 c = rgb * 255.0;
    if (f7 > 0.5)
        return vec2(128.0 - 0.114572 * c.r - 0.385428 * c.g + 0.5 * c.b,
                    128.0 + 0.5 * c.r - 0.454153 * c.g - 0.045847 * c.b);
    return vec2(128.0 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b,
                128.0 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b);
}

vec3 unpremultiply(vec4 c) { return c.a > 0.0 ? c.rgb / c.a : vec3(0.0); }

void main() {
    vec2 stepPx = vec2(max(f6, 0.0)) / vec2(f0, f1);
    vec2 key = vec2(f2, f3);
    float chromaDistance = 0.0;
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            vec4 s = texture2D(sampler0, v_tex + vec2(float(i), float(j)) * stepPx);
            vec2 d = chroma(unpremultiply(s)) - key;
            chromaDistance += sqrt(dot(d, d) / (255.0 * 255.0 * 2.0));
        }
    }
    chromaDistance /= 9.0;
    float alpha = f5 > 0.0001 ? clamp((chromaDistance - f4) / f5, 0.0, 1.0) : (chromaDistance > f4 ? 1.0 : 0.0);
    vec4 c = texture2D(sampler0, v_tex);
    vec3 rgb = unpremultiply(c);
    if (f8 > 0.5 && f8 < 1.5) rgb.g = min(rgb.g, 0.5 * (rgb.r + rgb.b));
    else if (f8 > 1.5) rgb.b = min(rgb.b, 0.5 * (rgb.r + rgb.g));
    float a = c.a * alpha;
    gl_FragColor = vec4(rgb * a, a);
}
