/*
 * Finds the faces in one BGR picture and returns them as boxes in fractions of that picture.
 * makeFaceDetector tries the ONNX network first and falls back to a Haar cascade when the model is
 * absent or fails to load. The network path letterboxes the picture, decodes output rows against
 * precomputed anchor centres, undoes the letterbox, merges overlapping boxes and clips them.
 * Anchors and network outputs are matched by position alone, so the order in which
 * blazeFaceAnchors generates them must agree with the model.
 */
#include "face_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits.h>
#include <stdexcept>
#include <unistd.h>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace facetrack {

namespace {

// The sigmoid gives 0.5 for a raw score of 0, so rows with a negative raw score are dropped.
constexpr double kMinScore = 0.5;
constexpr double kIouThreshold = 0.3;
constexpr std::size_t kMaxFaces = 16;

bool fileExists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// NaN and infinities become 0; std::clamp alone would let NaN through.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// The BlazeFace "back" model: input 1x256x256x3 (NHWC), RGB scaled to -1..1. Outputs, in the
// order of the anchors: scores of the 16x16 grid (1x512x1) and of the 8x8 grid (1x384x1), and
// their boxes (1x512x16, 1x384x16: centre offset x, y, width, height in input pixels, then six
// key points).
class BlazeFaceDetector final : public FaceDetector {
public:
    BlazeFaceDetector(cv::dnn::Net net, int inputSize, std::vector<int> strides, std::string name)
        : net_(std::move(net)), size_(inputSize), anchors_(blazeFaceAnchors(inputSize, strides)),
          name_(std::move(name)) {
        // detect() picks outputs by index: after the sort, 0 and 1 are read as scores, 2 and 3 as
        // boxes. Only the count is checked here. The exception is caught in makeFaceDetector,
        // which then tries the cascade.
        outputNames_ = net_.getUnconnectedOutLayersNames();
        std::sort(outputNames_.begin(), outputNames_.end());  // Identity, Identity_1, _2, _3
        if (outputNames_.size() != 4) {
            throw std::runtime_error("expected 4 outputs, found " + std::to_string(outputNames_.size()));
        }
    }

    std::string name() const override { return name_; }

    // The picture must not be empty, since its longer side is a divisor. rgb_, input_ and outputs_
    // are reused between calls, so one detector must not run on two threads at once.
    std::vector<Face> detect(const cv::Mat& bgr) override {
        // Letterbox: the whole picture, aspect kept, centred on black.
        const double scale = double(size_) / std::max(bgr.cols, bgr.rows);
        // A 640x360 picture gives scale 0.4, so rw = 256, rh = 144, ox = 0 and oy = 56. The
        // minimum of 1 keeps a very narrow picture from rounding to an empty rectangle.
        const int rw = std::max(1, int(std::lround(bgr.cols * scale)));
        const int rh = std::max(1, int(std::lround(bgr.rows * scale)));
        const int ox = (size_ - rw) / 2;
        const int oy = (size_ - rh) / 2;
        cv::Mat square(size_, size_, CV_8UC3, cv::Scalar::all(0));
        // The target rectangle already has the right size and type, so resize writes into `square`
        // itself instead of allocating a new image.
        cv::resize(bgr, square(cv::Rect(ox, oy, rw, rh)), cv::Size(rw, rh), 0, 0, cv::INTER_AREA);
        cv::cvtColor(square, rgb_, cv::COLOR_BGR2RGB);
        const int shape[] = {1, size_, size_, 3};
        input_.create(4, shape, CV_32F);
        // This is only a header over the memory of input_, so convertTo fills the tensor in place:
        // byte 0 becomes -1 and byte 255 becomes 1.
        cv::Mat plane(size_, size_, CV_32FC3, input_.ptr<float>());
        rgb_.convertTo(plane, CV_32F, 2.0 / 255.0, -1.0);
        net_.setInput(input_);
        net_.forward(outputs_, outputNames_);

        std::vector<Face> candidates;
        // Not reset between layers: the 16x16 grid uses anchors 0 to 511 and the 8x8 grid
        // continues at 512.
        std::size_t anchor = 0;
        for (int layer = 0; layer < 2; ++layer) {
            const cv::Mat& scores = outputs_[std::size_t(layer)];
            const cv::Mat& boxes = outputs_[std::size_t(layer) + 2];
            const std::size_t n = scores.total();
            const float* s = scores.ptr<float>();
            const float* b = boxes.ptr<float>();
            for (std::size_t i = 0; i < n && anchor < anchors_.size(); ++i, ++anchor) {
                const double raw = std::clamp(double(s[i]), -80.0, 80.0);
                const double score = 1.0 / (1.0 + std::exp(-raw));
                if (score < kMinScore) {
                    continue;
                }
                const float* box = b + i * 16;
                const double cx = anchors_[anchor].x + box[0] / size_;
                const double cy = anchors_[anchor].y + box[1] / size_;
                const double w = box[2] / size_;
                const double h = box[3] / size_;
                // From the square input back to fractions of the picture.
                Face f;
                // With the 640x360 picture above, cy = 0.5 and h = 0.25 give y = (0.375 * 256 -
                // 56) / 144 = 0.278 and a height of 0.25 * 256 / 144 = 0.444, still centred on
                // 0.5.
                f.x = ((cx - w / 2) * size_ - ox) / rw;
                f.y = ((cy - h / 2) * size_ - oy) / rh;
                f.w = w * size_ / rw;
                f.h = h * size_ / rh;
                f.score = score;
                if (f.w > 0 && f.h > 0) {
                    candidates.push_back(f);
                }
            }
        }
        std::vector<Face> faces = weightedNonMaxSuppression(std::move(candidates), kIouThreshold);
        std::vector<Face> out;
        for (Face f : faces) {
            // Clip to the picture.
            const double x0 = clamp01(f.x), y0 = clamp01(f.y);
            // Clipping the far edge, not the width, keeps the visible part: x = -0.1 with w = 0.3
            // becomes 0 to 0.2. A box wholly outside collapses to zero size and is dropped below.
            const double x1 = clamp01(f.x + f.w), y1 = clamp01(f.y + f.h);
            if (x1 - x0 <= 0 || y1 - y0 <= 0 || f.score < kMinScore) {
                continue;
            }
            out.push_back({x0, y0, x1 - x0, y1 - y0, clamp01(f.score)});
            // The merged faces arrive with the best score first, so the cap drops the weakest.
            if (out.size() == kMaxFaces) {
                break;
            }
        }
        return out;
    }

private:
    cv::dnn::Net net_;
    int size_;
    std::vector<Anchor> anchors_;
    std::string name_;
    std::vector<std::string> outputNames_;
    cv::Mat rgb_, input_;
    std::vector<cv::Mat> outputs_;
};

// Fallback only: finds faces in textures as readily as in people.
class HaarDetector final : public FaceDetector {
public:
    explicit HaarDetector(cv::CascadeClassifier cascade) : cascade_(std::move(cascade)) {}
    std::string name() const override { return "haar-frontalface"; }

    std::vector<Face> detect(const cv::Mat& bgr) override {
        cv::Mat gray;
        cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
        cv::equalizeHist(gray, gray);
        std::vector<cv::Rect> rects;
        std::vector<int> neighbours;
        // Faces below a twentieth of the shorter side are ignored: 18 pixels for a height of 360,
        // but never less than 12.
        const int minSide = std::max(12, std::min(gray.cols, gray.rows) / 20);
        cascade_.detectMultiScale(gray, rects, neighbours, 1.1, 5, 0, cv::Size(minSide, minSide));
        std::vector<Face> out;
        for (std::size_t i = 0; i < rects.size() && out.size() < kMaxFaces; ++i) {
            const cv::Rect& r = rects[i];
            // The cascade gives no probability: more agreeing neighbours read as more confident.
            const double score = 1.0 - std::exp(-double(neighbours[i]) / 8.0);
            out.push_back({double(r.x) / gray.cols, double(r.y) / gray.rows, double(r.width) / gray.cols,
                           double(r.height) / gray.rows, clamp01(score)});
        }
        return out;
    }

private:
    cv::CascadeClassifier cascade_;
};

}  // namespace

// The order is group, row, column, then the repeats of one centre. Strides must be positive. For
// 16, 32, 32, 32 the first group has one layer and 2 anchors per cell, the second has three layers
// and 6.
std::vector<Anchor> blazeFaceAnchors(int inputSize, const std::vector<int>& strides) {
    std::vector<Anchor> anchors;
    std::size_t layer = 0;
    while (layer < strides.size()) {
        // Consecutive layers of one stride share a grid: two anchors per cell for each of them.
        std::size_t last = layer;
        while (last < strides.size() && strides[last] == strides[layer]) {
            ++last;
        }
        const int perCell = int(2 * (last - layer));
        // Rounds up, so a partly covered last cell still counts: 250 / 16 gives 16 cells.
        const int cells = (inputSize + strides[layer] - 1) / strides[layer];
        for (int y = 0; y < cells; ++y) {
            for (int x = 0; x < cells; ++x) {
                for (int a = 0; a < perCell; ++a) {
                    anchors.push_back({(float(x) + 0.5f) / float(cells), (float(y) + 0.5f) / float(cells)});
                }
            }
        }
        layer = last;
    }
    return anchors;
}

double intersectionOverUnion(const Face& a, const Face& b) {
    // The floor of 0 matters for boxes apart on both axes, where two negative extents would
    // multiply to a positive area. Two 0.2 x 0.2 boxes shifted by 0.1 in x share 0.02 of 0.06,
    // which is 0.33.
    const double ix = std::max(0.0, std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x));
    const double iy = std::max(0.0, std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y));
    const double inter = ix * iy;
    const double uni = a.w * a.h + b.w * b.h - inter;
    return uni > 0 ? inter / uni : 0.0;
}

std::vector<Face> weightedNonMaxSuppression(std::vector<Face> candidates, double iouThreshold) {
    // A stable sort keeps candidates of equal score in their input order, so the result is
    // repeatable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Face& a, const Face& b) { return a.score > b.score; });
    std::vector<bool> used(candidates.size(), false);
    std::vector<Face> out;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (used[i]) {
            continue;
        }
        const Face& best = candidates[i];
        double weight = 0, x = 0, y = 0, w = 0, h = 0;
        for (std::size_t j = i; j < candidates.size(); ++j) {
            // Overlap is measured against the best box, not the running average, so a cluster
            // cannot creep along a chain of boxes. The j != i test makes the best box join its own
            // cluster even with zero area.
            if (used[j] || (j != i && intersectionOverUnion(best, candidates[j]) < iouThreshold)) {
                continue;
            }
            const Face& c = candidates[j];
            used[j] = true;
            weight += c.score;
            x += c.x * c.score;
            y += c.y * c.score;
            w += c.w * c.score;
            h += c.h * c.score;
        }
        // Scores must be positive for this division. Scores 0.9 at x = 0.10 and 0.6 at x = 0.20
        // merge to x = 0.21 / 1.5 = 0.14.
        out.push_back({x / weight, y / weight, w / weight, h / weight, best.score});
    }
    return out;
}

std::string modelFolder() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("FACETRACK_MODEL_DIR"); env && *env) {
        return env;
    }
    char path[PATH_MAX];
    // readlink does not terminate the string, so the length n is used below. If it fails, the
    // folder is relative to the working directory.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "facetrack-models";
    }
    std::string exe(path, std::size_t(n));
    const std::size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/facetrack-models";
}

std::unique_ptr<FaceDetector> makeFaceDetector(const std::string& folder, std::string* error) {
    const std::string back = folder + "/face_detection_back_256x256_barracuda.onnx";
    std::string why;
    if (fileExists(back)) {
        try {
            cv::dnn::Net net = cv::dnn::readNetFromONNX(back);
            net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
            net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
            // The input size and strides describe this particular model; another model needs its
            // own values.
            return std::make_unique<BlazeFaceDetector>(std::move(net), 256, std::vector<int>{16, 32, 32, 32},
                                                       "blazeface-back-256");
        } catch (const std::exception& e) {
            // Kept for the final message, which is reported only if no cascade loads either.
            why = back + ": " + e.what();
        }
    } else {
        why = "no model at " + back;
    }
    for (const char* cascadePath : {"/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml",
                                    "/usr/share/opencv/haarcascades/haarcascade_frontalface_default.xml"}) {
        cv::CascadeClassifier cascade;
        if (fileExists(cascadePath) && cascade.load(cascadePath)) {
            return std::make_unique<HaarDetector>(std::move(cascade));
        }
    }
    if (error) {
        *error = why + "; no Haar cascade either";
    }
    return nullptr;
}

}  // namespace facetrack
