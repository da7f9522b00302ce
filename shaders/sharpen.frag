// Luma sharpening like FFmpeg's unsharp=lx=5:ly=5:la=amount (the renderer's filter). Floats: f2 the
// amount "shp" (0 leaves the picture; 1 and more sharpen), f3 the pixel scale (preview scale × dpr):
// the 5 × 5 mean the luma is compared with takes its taps f3 pixels apart (at least one), so the
// kernel covers as much of the picture as the renderer's 5 × 5 does of the output. Every channel
// gains amount × (luma − mean luma).
uniform sampler2D sampler0;
uniform float f0;
uniform float f1;
uniform float f2;
uniform float f3;
varying vec2 v_tex;

float luma(vec4 c) { return dot(c.rgb, vec3(0.299, 0.587, 0.114)); }

void main() {
    vec4 c = texture2D(sampler0, v_tex);
    if (f2 == 0.0 || c.a <= 0.0) {
        gl_FragColor = c;
        return;
    }
    vec2 stepPx = vec2(max(1.0, f3)) / vec2(f0, f1);
    float sum = 0.0;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) sum += luma(texture2D(sampler0, v_tex + vec2(float(i), float(j)) * stepPx));
    float delta = f2 * (luma(c) - sum / 25.0);
    vec3 rgb = clamp(c.rgb / c.a + vec3(delta / c.a), 0.0, 1.0);
    gl_FragColor = vec4(rgb * c.a, c.a);
}
