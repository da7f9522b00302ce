#pragma once
// Face detectors over one BGR picture. The normal one is BlazeFace (MediaPipe's short-range SSD
// detector, the "back camera" 256x256 model converted to ONNX): the whole picture is letterboxed to
// the model's square input, the 896 anchor outputs are decoded and merged with weighted non-maximum
// suppression. The Haar cascade of opencv-data is used only when no model file can be found.

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace facetrack {

// One face, as fractions of the picture (0..1), and its confidence (0..1).
struct Face {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double score = 0;
};

class FaceDetector {
public:
    virtual ~FaceDetector() = default;
    virtual std::string name() const = 0;
    virtual std::vector<Face> detect(const cv::Mat& bgr) = 0;
};

// One anchor centre of the SSD grid, as fractions of the model's input.
struct Anchor {
    float x = 0;
    float y = 0;
};

// MediaPipe's SSD anchors for BlazeFace: per stride in `strides`, two anchors per grid cell; layers
// of equal stride share one grid. Strides 16, 32, 32, 32 on a 256 input: 16x16x2 + 8x8x6 = 896.
std::vector<Anchor> blazeFaceAnchors(int inputSize, const std::vector<int>& strides);

// Weighted non-maximum suppression: candidates overlapping the best remaining one by at least
// `iouThreshold` are merged into it, weighted by score; the merged face keeps the best score.
std::vector<Face> weightedNonMaxSuppression(std::vector<Face> candidates, double iouThreshold);

double intersectionOverUnion(const Face& a, const Face& b);

// The folder of the models: $FACETRACK_MODEL_DIR, else "facetrack-models" next to the executable.
std::string modelFolder();

// BlazeFace when its model is in `modelFolder`, else the Haar cascade; nullptr (and `error` set)
// when neither can be loaded.
std::unique_ptr<FaceDetector> makeFaceDetector(const std::string& modelFolder, std::string* error);

}  // namespace facetrack
