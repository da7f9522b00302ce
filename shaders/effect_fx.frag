// Posterize, pixelate, fisheye and sketch, the same operations as the renderer's FFmpeg filters.
// Floats: f2 the mode, f3 value 1, f4 value 2, f5 the pixel scale (the child's pixels per output
// pixel).
//   0 posterize: f3 = levels n; each un-premultiplied channel v (0 … 255) becomes
//     floor(v·n / 256)·255 / (n − 1), as the renderer's lutrgb.
//   1 pixelate: f3 = block side in output pixels; each block shows the mean of 4 × 4 samples over it
//     (FFmpeg's pixelize averages the block).
//   2 fisheye: f3 = k1, f4 = k2 of FFmpeg's lenscorrection about the centre: a point at offset d from
//     the centre shows the source at d·(1 + k1·r² + k2·r⁴), r² = |d|²·4 / (w² + h²); outside the
//     picture black.
//   3 sketch: f3 = the Sobel scale; the luma's Sobel magnitude g (0 … 1, taps f5 pixels apart)
//     gives a grey of clamp(235 − 255·g·f3, 16, 235) / 255, as sobel + lutyuv do.
uniform sampler2D sampler0;
uniform float f0;
uniform float f1;
uniform float f2;
uniform float f3;
uniform float f4;
uniform float f5;
varying vec2 v_tex;

vec3 unpremultiply(vec4 c) { return c.a > 0.0 ? c.rgb / c.a : vec3(0.0); }

float luma(vec2 uv) {
    vec4 c = texture2D(sampler0, uv);
    return dot(c.rgb, vec3(0.299, 0.587, 0.114));
}

void main() {
    vec2 size = vec2(f0, f1);
    if (f2 < 0.5) {
        vec4 c = texture2D(sampler0, v_tex);
        float n = max(f3, 2.0);
        vec3 v = floor(unpremultiply(c) * 255.0 * n / 256.0) * 255.0 / (n - 1.0) / 255.0;
        gl_FragColor = vec4(clamp(v, 0.0, 1.0) * c.a, c.a);
    } else if (f2 < 1.5) {
        float block = max(1.0, f3 * f5);
        vec2 origin = floor(v_tex * size / block) * block;
        vec4 sum = vec4(0.0);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                vec2 p = origin + (vec2(float(i), float(j)) + 0.5) * block / 4.0;
                sum += texture2D(sampler0, min(p, size - 0.5) / size);
            }
        }
        gl_FragColor = sum / 16.0;
    } else if (f2 < 2.5) {
        vec2 centre = size * 0.5;
        vec2 d = v_tex * size - centre;
        float r2 = dot(d, d) * 4.0 / dot(size, size);
        vec2 p = centre + d * (1.0 + f3 * r2 + f4 * r2 * r2);
        if (p.x < 0.0 || p.y < 0.0 || p.x > size.x || p.y > size.y)
            gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
        else
            gl_FragColor = texture2D(sampler0, p / size);
    } else {
        vec2 s = max(1.0, f5) / size;
        float tl = luma(v_tex + vec2(-s.x, -s.y));
        float t = luma(v_tex + vec2(0.0, -s.y));
        float tr = luma(v_tex + vec2(s.x, -s.y));
        float l = luma(v_tex + vec2(-s.x, 0.0));
        float r = luma(v_tex + vec2(s.x, 0.0));
        float bl = luma(v_tex + vec2(-s.x, s.y));
        float b = luma(v_tex + vec2(0.0, s.y));
        float br = luma(v_tex + vec2(s.x, s.y));
        float gx = (tr + 2.0 * r + br) - (tl + 2.0 * l + bl);
        float gy = (bl + 2.0 * b + br) - (tl + 2.0 * t + tr);
        float g = sqrt(gx * gx + gy * gy);
        float grey = clamp(235.0 - 255.0 * g * f3, 16.0, 235.0) / 255.0;
        float a = texture2D(sampler0, v_tex).a;
        gl_FragColor = vec4(vec3(grey) * a, a);
    }
}
