#include "tests/support/synthetic_whisper_model.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtEndian>
#include <qfloat16.h>

#include <vector>

namespace cutloom::test {

namespace {

// Sizes of the model: English-only vocabulary (so the special tokens sit where whisper expects
// them) and tiny's shape (width 384, six heads, four layers each side), so that whisper's DTW
// preset for tiny.en fits it as it fits the real model.
constexpr int kVocab = 51864;
constexpr int kAudioCtx = 1500;
constexpr int kTextCtx = 448;
constexpr int kState = 384;
constexpr int kHeads = 6;
constexpr int kLayers = 4;
// The script's directions live in the first kDirections dimensions of the state.
constexpr int kDirections = 64;
constexpr int kMels = 80;
constexpr int kFft = 201;
constexpr int kFileVocab = 50256;  // ordinary tokens in the file; whisper adds the special ones
constexpr int kTokenEot = 50256;
constexpr int kTokenBeg = 50363;    // timestamp 0.00; each further id is 20 ms later
constexpr int kFirstScriptToken = 1000;

class Writer {
public:
    explicit Writer(QIODevice* device) : device_(device) {}
    void i32(qint32 value) {
        const qint32 le = qToLittleEndian(value);
        device_->write(reinterpret_cast<const char*>(&le), 4);
    }
    void f32(float value) {
        quint32 bits;
        std::memcpy(&bits, &value, 4);
        bits = qToLittleEndian(bits);
        device_->write(reinterpret_cast<const char*>(&bits), 4);
    }
    void bytes(const QByteArray& data) { device_->write(data); }

    // One tensor: dimensions (innermost first), name, then the values. Matrices are half floats
    // except the convolution biases and position embeddings, as whisper's converter writes them.
    // The values go out in one write (the file is tens of megabytes).
    void tensor(const QByteArray& name, std::vector<int> ne, const std::vector<float>& values) {
        const bool half = ne.size() >= 2 && name != "encoder.conv1.bias" && name != "encoder.conv2.bias" &&
                          name != "encoder.positional_embedding" && name != "decoder.positional_embedding";
        i32(qint32(ne.size()));
        i32(qint32(name.size()));
        i32(half ? 1 : 0);
        for (int n : ne) i32(n);
        bytes(name);
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the values are written in the machine's order");
        const qsizetype count = qsizetype(values.size());
        if (half) {
            QByteArray out(count * 2, Qt::Uninitialized);
            qFloatToFloat16(reinterpret_cast<qfloat16*>(out.data()), values.data(), count);
            bytes(out);
        } else {
            bytes(QByteArray(reinterpret_cast<const char*>(values.data()), count * 4));
        }
    }

private:
    QIODevice* device_;
};

std::size_t elements(const std::vector<int>& ne) {
    std::size_t n = 1;
    for (int d : ne) n *= std::size_t(d);
    return n;
}

}  // namespace

bool writeSyntheticWhisperModel(const QString& path, const SyntheticWhisperScript& script, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    Writer w(&file);
    QRandomGenerator random(20250611);
    const auto noise = [&](const std::vector<int>& ne, float scale) {
        std::vector<float> v(elements(ne));
        for (float& x : v) x = float((random.generateDouble() * 2 - 1) * scale);
        return v;
    };
    const auto constant = [&](const std::vector<int>& ne, float value) { return std::vector<float>(elements(ne), value); };

    // Header: magic "ggml", hyper-parameters, ftype 1 (half floats for matrices).
    w.i32(0x67676d6c);
    for (int v : {kVocab, kAudioCtx, kState, kHeads, kLayers, kTextCtx, kState, kHeads, kLayers, kMels, 1}) w.i32(v);

    // Mel filter bank.
    w.i32(kMels);
    w.i32(kFft);
    for (float v : noise({kMels * kFft}, 0.02f)) w.f32(std::abs(v));

    // Vocabulary: " " first (whisper looks it up by text), a few marks, filler syllables, then the
    // script's tokens at fixed ids.
    std::vector<QByteArray> vocab(kFileVocab);
    static const char* syllables[] = {"ka", "ra", "mi", "to", "lu", "se", "da", "po", "ri", "na"};
    for (int i = 0; i < kFileVocab; ++i) {
        QByteArray word = i % 3 ? " " : "";
        for (char digit : QByteArray::number(i)) word += syllables[digit - '0'];
        vocab[i] = word;
    }
    vocab[0] = " ";
    for (qsizetype k = 0; k < script.tokens.size(); ++k) {
        vocab[kFirstScriptToken + k] = script.tokens[k].toUtf8();
    }
    w.i32(kFileVocab);
    for (const QByteArray& token : vocab) {
        w.i32(qint32(token.size()));
        w.bytes(token);
    }

    // The decoding script after the start-of-transcript token.
    std::vector<int> sequence{kTokenBeg};
    for (qsizetype k = 0; k < script.tokens.size(); ++k) sequence.push_back(kFirstScriptToken + int(k));
    sequence.push_back(kTokenBeg + script.endMs / 20);
    sequence.push_back(kTokenEot);
    // Orthogonal zero-mean unit directions (rows of a Sylvester-Hadamard matrix of order 64, the
    // all-ones row left out, the dimensions past 64 zero), one per script token.
    const auto direction = [](int row) {
        std::vector<float> v(kState, 0.0f);
        for (int d = 0; d < kDirections; ++d) {
            v[d] = (__builtin_popcount(unsigned(row & d)) % 2 ? -1.0f : 1.0f) / 8.0f;
        }
        return v;
    };

    const std::vector<int> S{kState};
    const auto block = [&](const QByteArray& prefix, bool cross, bool zero) {
        const QList<QByteArray> parts = cross ? QList<QByteArray>{"attn", "cross_attn"} : QList<QByteArray>{"attn"};
        const auto weights = [&](const std::vector<int>& ne) { return zero ? constant(ne, 0) : noise(ne, 0.05f); };
        for (const QByteArray& part : parts) {
            w.tensor(prefix + part + "_ln.weight", S, constant(S, 1));
            w.tensor(prefix + part + "_ln.bias", S, constant(S, 0));
            w.tensor(prefix + part + ".query.weight", {kState, kState}, weights({kState, kState}));
            w.tensor(prefix + part + ".query.bias", S, weights(S));
            w.tensor(prefix + part + ".key.weight", {kState, kState}, weights({kState, kState}));
            w.tensor(prefix + part + ".value.weight", {kState, kState}, weights({kState, kState}));
            w.tensor(prefix + part + ".value.bias", S, weights(S));
            w.tensor(prefix + part + ".out.weight", {kState, kState}, weights({kState, kState}));
            w.tensor(prefix + part + ".out.bias", S, weights(S));
        }
        w.tensor(prefix + "mlp_ln.weight", S, constant(S, 1));
        w.tensor(prefix + "mlp_ln.bias", S, constant(S, 0));
        w.tensor(prefix + "mlp.0.weight", {kState, 4 * kState}, weights({kState, 4 * kState}));
        w.tensor(prefix + "mlp.0.bias", {4 * kState}, weights({4 * kState}));
        w.tensor(prefix + "mlp.2.weight", {4 * kState, kState}, weights({4 * kState, kState}));
        w.tensor(prefix + "mlp.2.bias", S, weights(S));
    };

    w.tensor("encoder.positional_embedding", {kState, kAudioCtx}, noise({kState, kAudioCtx}, 0.05f));
    w.tensor("encoder.conv1.weight", {3, kMels, kState}, noise({3, kMels, kState}, 0.05f));
    w.tensor("encoder.conv1.bias", {1, kState}, noise({1, kState}, 0.05f));
    w.tensor("encoder.conv2.weight", {3, kState, kState}, noise({3, kState, kState}, 0.05f));
    w.tensor("encoder.conv2.bias", {1, kState}, noise({1, kState}, 0.05f));
    w.tensor("encoder.ln_post.weight", S, constant(S, 1));
    w.tensor("encoder.ln_post.bias", S, constant(S, 0));
    for (int l = 0; l < kLayers; ++l) block("encoder.blocks." + QByteArray::number(l) + ".", false, false);

    // Position i of the decoder points at the token to emit after it; past the script, at
    // end-of-text. The token embedding is small against it, so the previous token hardly matters.
    std::vector<float> positions(std::size_t(kState) * kTextCtx);
    std::vector<float> embedding(std::size_t(kState) * kVocab, 0.0f);
    for (int i = 0; i < kTextCtx; ++i) {
        const std::size_t step = std::min<std::size_t>(std::size_t(i), sequence.size() - 1);
        const std::vector<float> v = direction(int(step) + 1);
        for (int d = 0; d < kState; ++d) positions[std::size_t(i) * kState + d] = 100.0f * v[d];
    }
    for (std::size_t k = 0; k < sequence.size(); ++k) {
        const std::vector<float> v = direction(int(k) + 1);
        for (int d = 0; d < kState; ++d) embedding[std::size_t(sequence[k]) * kState + d] = 8.0f * v[d];
    }
    w.tensor("decoder.positional_embedding", {kState, kTextCtx}, positions);
    w.tensor("decoder.token_embedding.weight", {kState, kVocab}, embedding);
    w.tensor("decoder.ln.weight", S, constant(S, 1));
    w.tensor("decoder.ln.bias", S, constant(S, 0));
    for (int l = 0; l < kLayers; ++l) block("decoder.blocks." + QByteArray::number(l) + ".", true, true);

    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace cutloom::test
