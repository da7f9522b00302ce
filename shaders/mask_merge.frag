// A clip picture cut by its subject matte. The child is a row of two equal halves: the clip picture
// on the left, the matte (white keeps, black removes) on the right. The renderer draws this pass
// over the LEFT half's box only, so v_tex.x runs 0 … 1 across the clip: the output at u is the clip
// at (u / 2, v) times the matte's luminance at (0.5 + u / 2, v). No floats. Each half is sampled
// half a pixel inside its own side, so the two never bleed into each other.
uniform sampler2D sampler0;
uniform float f0;
varying vec2 v_tex;

void main() {
    float halfTexel = 0.5 / f0;
    vec2 clipAt = vec2(clamp(v_tex.x * 0.5, halfTexel, 0.5 - halfTexel), v_tex.y);
    vec2 matteAt = vec2(clamp(0.5 + v_tex.x * 0.5, 0.5 + halfTexel, 1.0 - halfTexel), v_tex.y);
    vec4 matte = texture2D(sampler0, matteAt);
    float keep = clamp(dot(matte.rgb, vec3(0.299, 0.587, 0.114)), 0.0, 1.0);
    gl_FragColor = texture2D(sampler0, clipAt) * keep;
}
