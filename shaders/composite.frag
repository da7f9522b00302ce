// A premultiplied picture times a tint: (o, o, o, o) draws a texture at opacity o; a premultiplied
// colour over the 1 × 1 white texture fills.
uniform sampler2D sampler0;
uniform vec4 u_tint;
varying vec2 v_tex;

void main() {
    gl_FragColor = texture2D(sampler0, v_tex) * u_tint;
}
