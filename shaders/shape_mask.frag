// A rect, ellipse or line mask with feather and invert, the same coverage as the renderer's
// maskAlphaFilter (app/render/overlay_filters.cpp). Floats: f2 the shape (0 rect, 1 ellipse, 2 line),
// f3, f4 the centre, f5, f6 the half width and half height (fractions of the picture's width and
// height), f7 the angle in radians (clockwise on screen), f8 the feather, f9 invert (1 or 0).
// In units of the picture's height, with (rx, ry) the point relative to the centre rotated by the
// angle: rect d = max(|rx| − hw, |ry| − hh); ellipse d = (|(rx / hw, ry / hh)| − 1)·min(hw, hh);
// line d = ry (the side above the line is kept). Coverage = clamp(0.5 − d / (feather·min(W/H, 1)),
// 0, 1), or d ≤ 0 without feather; inverted: 1 − coverage. It multiplies the picture.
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
varying vec2 v_tex;

void main() {
    float aspect = f0 / f1;
    float u = (v_tex.x - f3) * aspect;
    float v = v_tex.y - f4;
    float c = cos(f7);
    float s = sin(f7);
    float rx = u * c + v * s;
    float ry = -u * s + v * c;
    float hw = f5 * aspect;
    float hh = f6;
    float d;
    if (f2 < 0.5) {
        d = max(abs(rx) - hw, abs(ry) - hh);
    } else if (f2 < 1.5) {
        d = (length(vec2(rx / max(hw, 1e-6), ry / max(hh, 1e-6))) - 1.0) * min(hw, hh);
    } else {
        d = ry;
    }
    float coverage = f8 > 0.0 ? clamp(0.5 - d / (f8 * min(aspect, 1.0)), 0.0, 1.0) : (d <= 0.0 ? 1.0 : 0.0);
    if (f9 > 0.5) coverage = 1.0 - coverage;
    gl_FragColor = texture2D(sampler0, v_tex) * coverage;
}
