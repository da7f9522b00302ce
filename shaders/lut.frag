// A 3-D LUT of edge N. Floats: f2 = N. Sampler 1: the table packed N² pixels wide and N high, the
// triple for (r, g, b) at pixel x = b·N + r, y = g (row 0 at the top). The un-premultiplied colour is
// looked up trilinearly: a bilinear tap (red and green, between texel centres of one blue slice) in
// each of the two blue slices around it, mixed by the blue fraction. Alpha is kept.
uniform sampler2D sampler0;
uniform sampler2D sampler1;
uniform float f2;
varying vec2 v_tex;

void main() {
    vec4 c = texture2D(sampler0, v_tex);
    float n = max(f2, 2.0);
    if (c.a <= 0.0) {
        gl_FragColor = vec4(0.0);
        return;
    }
    vec3 rgb = clamp(c.rgb / c.a, 0.0, 1.0) * (n - 1.0);
    float b0 = floor(rgb.b);
    float b1 = min(b0 + 1.0, n - 1.0);
    float fb = rgb.b - b0;
    float y = (rgb.g + 0.5) / n;
    vec3 lo = texture2D(sampler1, vec2((b0 * n + rgb.r + 0.5) / (n * n), y)).rgb;
    vec3 hi = texture2D(sampler1, vec2((b1 * n + rgb.r + 0.5) / (n * n), y)).rgb;
    gl_FragColor = vec4(mix(lo, hi, fb) * c.a, c.a);
}
