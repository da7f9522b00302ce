// RGB offsets with noise (rgbSplit, glitch, VHS, film grain). Floats: f2, f3, f4 the red, green and
// blue horizontal offsets in output pixels (a positive offset moves the channel to the right, as
// FFmpeg's rgbashift does), f5 the pixel scale (the child's pixels per output pixel), f6 the noise
// strength 0 … 100 (uniform noise of ±f6 levels out of 255 on each channel, like FFmpeg's
// noise=alls), f7 the glitch flag (1: bands of rows also jump sideways, new bands every frame),
// f8 the frame number (30 per second), which seeds the noise and the bands.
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
varying vec2 v_tex;

float hash(vec2 p) {
    p = fract(p * vec2(0.1031, 0.1030));
    p += dot(p, p.yx + 33.33);
    return fract((p.x + p.y) * p.x);
}

void main() {
    float frame = mod(f8, 997.0);
    vec2 uv = v_tex;
    float px = 1.0 / f0;
    if (f7 > 0.5) {
        // Sixteen to forty bands a frame; about one in four jumps by up to four times the largest
        // channel offset.
        float bands = 16.0 + floor(hash(vec2(frame, 7.0)) * 24.0);
        float band = floor(uv.y * bands);
        float pick = hash(vec2(band, frame + 13.0));
        if (pick > 0.75) {
            float reach = 4.0 * max(max(abs(f2), abs(f3)), max(abs(f4), 2.0));
            uv.x += (hash(vec2(band + 31.0, frame)) * 2.0 - 1.0) * reach * f5 * px;
        }
    }
    vec4 r = texture2D(sampler0, uv - vec2(f2 * f5 * px, 0.0));
    vec4 g = texture2D(sampler0, uv - vec2(f3 * f5 * px, 0.0));
    vec4 b = texture2D(sampler0, uv - vec2(f4 * f5 * px, 0.0));
    float a = max(max(r.a, g.a), b.a);
    vec3 rgb = vec3(r.r, g.g, b.b);
    if (f6 > 0.0 && a > 0.0) {
        vec2 cell = floor(gl_FragCoord.xy);
        vec3 n = vec3(hash(cell + frame * 1.7), hash(cell + 71.0 + frame * 2.3), hash(cell + 143.0 + frame * 3.1));
        rgb = clamp(rgb / a + (n * 2.0 - 1.0) * f6 / 255.0, 0.0, 1.0) * a;
    }
    gl_FragColor = vec4(rgb, a);
}
