// One axis of a separable Gaussian on premultiplied colour. Taps lie u_step apart (a texel or more;
// the texture is filtered linearly between texels), up to u_taps of them each side, weighted by a
// Gaussian of u_sigma taps. The texture clamps at its edges, so the edge pixels extend outwards.
uniform sampler2D sampler0;
uniform vec2 u_step;
uniform float u_sigma;
uniform float u_taps;
uniform float u_opacity;
varying vec2 v_tex;

void main() {
    vec4 sum = vec4(0.0);
    float total = 0.0;
    float k = -0.5 / (u_sigma * u_sigma);
    for (int i = -64; i <= 64; ++i) {
        float d = float(i);
        if (abs(d) > u_taps) continue;
        float w = exp(d * d * k);
        sum += texture2D(sampler0, v_tex + d * u_step) * w;
        total += w;
    }
    gl_FragColor = sum / total * u_opacity;
}
