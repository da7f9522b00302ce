// The quad of every pass: the unit square (a_pos 0 … 1) mapped by u_matrix (homogeneous, so a
// projective QTransform draws correctly) to clip space. v_tex runs over u_source, the drawn part of
// the texture (x, y, width, height; t = 0 at the picture's top).
attribute vec2 a_pos;
uniform mat3 u_matrix;
uniform vec4 u_source;
varying vec2 v_tex;

void main() {
    vec3 p = u_matrix * vec3(a_pos, 1.0);
    gl_Position = vec4(p.xy, 0.0, p.z);
    v_tex = u_source.xy + a_pos * u_source.zw;
}
