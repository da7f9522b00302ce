#pragma once
// The seven animated illustrations of the intro carousel, one per step, each a view of the loop
// value t (0 <= t < 1) on a 440 x 300 area: the step's painter (app/ui/intro_painters.h) under its
// badges, tiles and labels. Everything they show follows from t (intro_frames.h), so setT() may be
// called with any value at any time; the carousel makes a new one when the step changes and feeds
// it the loop's value on every tick. UI thread.

#include <QWidget>
#include <vector>

class QVariantAnimation;

namespace cutloom {

class IllustrationBadge;
class PlatformLogoTile;

class IntroArt : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 300;
    explicit IntroArt(int step, QWidget* parent = nullptr);
    int step() const { return step_; }
    double t() const { return t_; }
    // The loop's new value: lays the views out for it and repaints the drawing when it moved.
    void setT(double t);
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    virtual void layoutFor(double t) = 0;
    virtual void retranslate() {}
    virtual void paintDrawing(QPainter&) {}
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Called by each subclass at the end of its constructor.
    void ready();

private:
    int step_;
    double t_ = -1;
};

// Step 0: the platforms' ring sending dots to the logo.
class IntroImportArt : public IntroArt {
    Q_OBJECT
public:
    explicit IntroImportArt(QWidget* parent = nullptr);
    PlatformLogoTile* tile(int index) const { return tiles_[std::size_t(index)]; }
    QPointF dotCentre() const { return dot_; }
    bool dotVisible() const { return dotVisible_; }
    double logoScale() const { return logoScale_; }

protected:
    void layoutFor(double t) override;
    void retranslate() override;
    void paintDrawing(QPainter& painter) override;

private:
    std::vector<PlatformLogoTile*> tiles_;
    QWidget* logo_;
    QWidget* overlay_;
    QPointF dot_;
    bool dotVisible_ = true;
    double logoScale_ = 1;
    double logoGlow_ = 0.25;
    friend class ImportOverlay;
    friend class ImportLogo;
};

// Step 1: the 9:16 window trailing a face across a wide frame.
class IntroAutoReframeArt : public IntroArt {
    Q_OBJECT
public:
    explicit IntroAutoReframeArt(QWidget* parent = nullptr);
    double faceX() const;
    double windowLeft() const;
    IllustrationBadge* faceBadge() const { return face_; }

protected:
    void layoutFor(double t) override;
    void retranslate() override;
    void paintDrawing(QPainter& painter) override;

private:
    IllustrationBadge* face_;
    IllustrationBadge* auto_;
};

// Step 2: the canvas and timeline drawing alone.
class IntroCanvasArt : public IntroArt {
    Q_OBJECT
public:
    explicit IntroCanvasArt(QWidget* parent = nullptr);

protected:
    void layoutFor(double) override {}
    void paintDrawing(QPainter& painter) override;
};

// Step 3: a render ring running to completion, then a check mark; four badges in the corners.
class IntroNoCostArt : public IntroArt {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 250;
    explicit IntroNoCostArt(QWidget* parent = nullptr);
    double progress() const { return progress_; }
    // Whether the centre shows the check mark (else "4K" over the percentage), and that text.
    bool showsCheck() const { return done_; }
    QString percentText() const;
    // How far the cross-fade to the current centre has run (1: settled).
    double fade() const { return fade_; }

protected:
    void layoutFor(double t) override;
    void retranslate() override;
    void paintDrawing(QPainter& painter) override;

private:
    std::vector<IllustrationBadge*> badges_;
    QVariantAnimation* fader_;
    double progress_ = 0;
    bool done_ = false;
    bool laidOut_ = false;
    double fade_ = 1;
};

// Step 4: a voice waveform over the words of a sentence appearing one by one.
class IntroTranslateArt : public IntroArt {
    Q_OBJECT
public:
    explicit IntroTranslateArt(QWidget* parent = nullptr);
    // The sentence split into pieces (the catalogue's, or the one a check sets).
    void setSentence(const QString& sentence);
    QStringList pieces() const { return pieces_; }
    QStringList shownPieces() const;

protected:
    void layoutFor(double t) override;
    void retranslate() override;

private:
    void rebuildChips();
    QWidget* wave_;
    QWidget* chips_;
    IllustrationBadge* instant_;
    QStringList pieces_;
    int shown_ = -1;
    bool fixedSentence_ = false;
};

// Step 5: the user's own computer under a pulsing shield, files circling it.
class IntroPrivacyArt : public IntroArt {
    Q_OBJECT
public:
    explicit IntroPrivacyArt(QWidget* parent = nullptr);
    double shieldScale() const;

protected:
    void layoutFor(double) override {}
    void paintDrawing(QPainter& painter) override;

private:
    IllustrationBadge* offline_;
};

// Step 6: three clip cards rising, sparkles, a score badge and the post badges fading in.
class IntroAiPicksArt : public IntroArt {
    Q_OBJECT
public:
    explicit IntroAiPicksArt(QWidget* parent = nullptr);
    double cardOpacity(int index) const;
    IllustrationBadge* scoreBadge() const { return score_; }
    const std::vector<IllustrationBadge*>& postBadges() const { return posts_; }

protected:
    void layoutFor(double t) override;
    void retranslate() override;
    void paintDrawing(QPainter& painter) override;

private:
    IllustrationBadge* score_;
    std::vector<IllustrationBadge*> posts_;
};

// The illustration of `step` (any step past 5 shows the AI picks), laid out for t.
IntroArt* introArtForStep(int step, double t, QWidget* parent = nullptr);

}  // namespace cutloom
