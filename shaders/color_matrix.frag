// A 4 × 5 colour matrix on un-premultiplied colour: out = clamp(M · (r, g, b, a) + offset), the
// offsets already divided by 255; the result is premultiplied again and drawn at u_opacity.
uniform sampler2D sampler0;
uniform mat4 u_matrix4;
uniform vec4 u_offset;
uniform float u_opacity;
varying vec2 v_tex;

void main() {
    vec4 c = texture2D(sampler0, v_tex);
    vec3 rgb = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);
    vec4 o = clamp(u_matrix4 * vec4(rgb, c.a) + u_offset, 0.0, 1.0);
    gl_FragColor = vec4(o.rgb * o.a, o.a) * u_opacity;
}
