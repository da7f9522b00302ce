// The incoming picture (sampler0) through a transition's gradient mask: sampler1 is a 1-D texture of
// u_stops + 1 texels, the mask's stops at 0, 1/u_stops, … 1 (TransitionView::maskColours), read
// between texel centres so that it interpolates linearly as a gradient does. The position along the
// mask by u_shape: 0 left to right, 1 top to bottom, 2 the distance from the centre over the
// centre-to-corner distance, 3 the angle clockwise from the right-hand side over a full turn.
// u_box is the box's size in logical pixels (for the circle and the sweep).
uniform sampler2D sampler0;
uniform sampler2D sampler1;
uniform float u_shape;
uniform vec2 u_box;
uniform float u_stops;
uniform float u_opacity;
varying vec2 v_tex;

void main() {
    float t;
    vec2 d = (v_tex - vec2(0.5)) * u_box;
    if (u_shape < 0.5) {
        t = v_tex.x;
    } else if (u_shape < 1.5) {
        t = v_tex.y;
    } else if (u_shape < 2.5) {
        t = length(d) / (0.5 * length(u_box));
    } else {
        float angle = atan(d.y, d.x);
        if (angle < 0.0) angle += 6.28318530718;
        t = angle / 6.28318530718;
    }
    t = clamp(t, 0.0, 1.0);
    float alpha = texture2D(sampler1, vec2((t * u_stops + 0.5) / (u_stops + 1.0), 0.5)).a;
    gl_FragColor = texture2D(sampler0, v_tex) * alpha * u_opacity;
}
