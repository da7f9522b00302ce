// sampler0 (the source, premultiplied) composited onto sampler1 (the backdrop) with a separable
// blend mode, as QPainter's composition modes do (the W3C compositing formulas):
//   result = S·(1 − Da) + D·(1 − Sa) + Sa·Da·B(Cs, Cd), alpha = Sa + Da − Sa·Da,
// with Cs, Cd the un-premultiplied colours; "plus" adds and clamps.
// u_mode: 0 source-over, 1 screen, 2 multiply, 3 overlay, 4 darken, 5 lighten, 6 plus,
// 7 soft light, 8 hard light, 9 difference, 10 colour dodge, 11 colour burn.
uniform sampler2D sampler0;
uniform sampler2D sampler1;
uniform float u_mode;
varying vec2 v_tex;

float hardLight(float cs, float cd) {
    return cs <= 0.5 ? cd * 2.0 * cs : cd + (2.0 * cs - 1.0) - cd * (2.0 * cs - 1.0);
}

float softLight(float cs, float cd) {
    if (cs <= 0.5) return cd - (1.0 - 2.0 * cs) * cd * (1.0 - cd);
    float d = cd <= 0.25 ? ((16.0 * cd - 12.0) * cd + 4.0) * cd : sqrt(cd);
    return cd + (2.0 * cs - 1.0) * (d - cd);
}

float colourDodge(float cs, float cd) {
    if (cd <= 0.0) return 0.0;
    if (cs >= 1.0) return 1.0;
    return min(1.0, cd / (1.0 - cs));
}

float colourBurn(float cs, float cd) {
    if (cd >= 1.0) return 1.0;
    if (cs <= 0.0) return 0.0;
    return 1.0 - min(1.0, (1.0 - cd) / cs);
}

float mixChannel(float cs, float cd) {
    if (u_mode < 1.5) return cs + cd - cs * cd;
    if (u_mode < 2.5) return cs * cd;
    if (u_mode < 3.5) return hardLight(cd, cs);
    if (u_mode < 4.5) return min(cs, cd);
    if (u_mode < 5.5) return max(cs, cd);
    if (u_mode < 7.5) return softLight(cs, cd);
    if (u_mode < 8.5) return hardLight(cs, cd);
    if (u_mode < 9.5) return abs(cs - cd);
    if (u_mode < 10.5) return colourDodge(cs, cd);
    return colourBurn(cs, cd);
}

void main() {
    vec4 s = texture2D(sampler0, v_tex);
    vec4 d = texture2D(sampler1, v_tex);
    if (u_mode < 0.5) {
        gl_FragColor = s + d * (1.0 - s.a);
        return;
    }
    if (u_mode > 5.5 && u_mode < 6.5) {
        gl_FragColor = min(s + d, vec4(1.0));
        return;
    }
    vec3 cs = s.a > 0.0 ? s.rgb / s.a : vec3(0.0);
    vec3 cd = d.a > 0.0 ? d.rgb / d.a : vec3(0.0);
    vec3 b = vec3(mixChannel(cs.r, cd.r), mixChannel(cs.g, cd.g), mixChannel(cs.b, cd.b));
    vec3 rgb = s.rgb * (1.0 - d.a) + d.rgb * (1.0 - s.a) + s.a * d.a * b;
    gl_FragColor = vec4(rgb, s.a + d.a - s.a * d.a);
}
