#pragma once
// The video encoders and render qualities the FFmpeg service builds arguments for.

namespace cutloom {

// x264 is the Linux build's software encoder (Debian's FFmpeg has no OpenH264).
enum class VideoEncoder { videotoolbox, nvenc, qsv, amf, mediaFoundation, openh264, x264 };
enum class RenderQuality { draft, standard, high };

}  // namespace cutloom
