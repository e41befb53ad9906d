// The gauge control: a widget that holds gauge scales (a segment read-out, a linear scale or one of six
// circular kinds) and paints them with QPainter, at most once per frame however fast values arrive.
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "platform/widgets/GaugeStyles.h"
#include "platform/widgets/SkinElements.h"

namespace kestrelon::platform {

class GaugeControl;

// The scale kinds by their stored codes; the container kind (8) is never used.
enum class GaugeScaleKind : int {
    Circular = 0,
    Digital = 1,
    Linear = 2,
    CircularHalf = 3,
    CircularQuarterLeft = 4,
    CircularQuarterRight = 5,
    CircularThreeFourth = 6,
    CircularWide = 7,
};

// A colour value that means "the style's own colour".
inline constexpr WindowsColor kGaugeDefaultColor = 0x20000000;

// Base of every scale: its kind, style and background; a change asks its control for a repaint.
class GaugeCustomScale {
public:
    virtual ~GaugeCustomScale() = default;

    GaugeControl* Control() const { return control_; }
    virtual GaugeScaleKind Kind() const = 0;

    const QString& StyleName() const { return styleName_; }
    void SetStyleName(const QString& name);
    bool ShowBackground() const { return showBackground_; }
    void SetShowBackground(bool show);

    // The style's colour scheme for this kind (Classic when the name is not one of the kind's).
    const GaugeColorScheme& Scheme() const;

    virtual void Paint(QPainter& painter, const QRectF& box) const = 0;

protected:
    explicit GaugeCustomScale(GaugeControl* control);
    void Changed() const;

private:
    GaugeControl* control_;
    QString styleName_ = QStringLiteral("Classic");
    bool showBackground_ = true;
};

// The six ways the read-out draws its characters, in the order of the stored display mode.
enum class GaugeDigitalDisplayMode : int {
    Segment14 = 0,
    Segment7 = 1,
    Matrix5x8Dots = 2,
    Matrix5x8Squares = 3,
    Matrix8x14Dots = 4,
    Matrix8x14Squares = 5,
};

// The segment read-out: shows text in a fixed number of character cells.
class GaugeDigitalScale : public GaugeCustomScale {
public:
    explicit GaugeDigitalScale(GaugeControl* control) : GaugeCustomScale(control) {}
    GaugeScaleKind Kind() const override { return GaugeScaleKind::Digital; }

    const QString& Value() const { return value_; }
    void SetValue(const QString& text);
    // Character cells; a "." rides on the cell before it. 0: as many cells as the text needs.
    int DigitCount() const { return digitCount_; }
    void SetDigitCount(int digits);
    GaugeDigitalDisplayMode DisplayMode() const { return displayMode_; }
    // Out-of-range values fall back to the 7-segment mode.
    void SetDisplayMode(int mode);

    // kGaugeDefaultColor: the style's own colour.
    WindowsColor SegmentColorOn() const { return colorOn_; }
    WindowsColor SegmentColorOff() const { return colorOff_; }
    void SetSegmentColorOn(WindowsColor colour);
    void SetSegmentColorOff(WindowsColor colour);

    void Paint(QPainter& painter, const QRectF& box) const override;

private:
    QString value_;
    int digitCount_ = 6;
    GaugeDigitalDisplayMode displayMode_ = GaugeDigitalDisplayMode::Segment7;
    WindowsColor colorOn_ = kGaugeDefaultColor;
    WindowsColor colorOff_ = kGaugeDefaultColor;
};

// Text drawn on a quantitative scale, centred at factors of the scale's box.
class GaugeCaption {
public:
    explicit GaugeCaption(const GaugeCustomScale* scale);

    const QString& Text() const { return text_; }
    void SetText(const QString& text);
    double CenterPositionFactorX() const { return factorX_; }
    double CenterPositionFactorY() const { return factorY_; }
    void SetCenterPositionFactorX(double factor);
    void SetCenterPositionFactorY(double factor);
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& font);
    // kGaugeDefaultColor: the style's text colour.
    WindowsColor FontColor() const { return fontColor_; }
    void SetFontColor(WindowsColor colour);
    double RotationAngle() const { return rotation_; }  // degrees, counter-clockwise
    void SetRotationAngle(double degrees);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    void Paint(QPainter& painter, const QRectF& box, const GaugeColorScheme& scheme) const;

private:
    void Changed() const;

    const GaugeCustomScale* scale_;
    QString text_;
    double factorX_ = 0.5;
    double factorY_ = 0.5;
    QFont font_;
    WindowsColor fontColor_ = kGaugeDefaultColor;
    double rotation_ = 0;
    bool visible_ = true;
};

// The scale's captions, in the order they were added.
class GaugeCaptionCollection {
public:
    explicit GaugeCaptionCollection(const GaugeCustomScale* scale) : scale_(scale) {}

    GaugeCaption* Add();
    int Count() const { return static_cast<int>(items_.size()); }
    GaugeCaption* Item(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
    void Clear();

private:
    const GaugeCustomScale* scale_;
    std::vector<std::unique_ptr<GaugeCaption>> items_;
};

// A scale that shows a number: a value in a range, ticks, a needle or bar, and captions.
class GaugeQuantitativeScale : public GaugeCustomScale {
public:
    float Value() const { return value_; }
    void SetValue(float value);
    float MinValue() const { return min_; }
    float MaxValue() const { return max_; }
    // An empty or reversed range is refused.
    void SetRange(float minValue, float maxValue);
    int MajorTickCount() const { return majorTicks_; }
    int MinorTickCount() const { return minorTicks_; }  // between two major ticks
    void SetTickCounts(int major, int minor);

    GaugeCaptionCollection& Captions() { return captions_; }
    const GaugeCaptionCollection& Captions() const { return captions_; }

protected:
    explicit GaugeQuantitativeScale(GaugeControl* control) : GaugeCustomScale(control), captions_(this) {}
    // The value's share of the range, 0 to 1, clamped.
    double Fraction() const;
    QString TickLabel(int majorIndex) const;
    void PaintCaptions(QPainter& painter, const QRectF& box) const;

private:
    float value_ = 0;
    float min_ = 0;
    float max_ = 100;
    int majorTicks_ = 11;
    int minorTicks_ = 4;
    GaugeCaptionCollection captions_;
};

enum class GaugeLayoutPositionType : int { Factor = 0, Pixels = 1 };

// Where a linear scale sits in the control: its centre by factors of the control or in pixels, and its
// size as factors of the control.
struct GaugeRectangularLayout {
    GaugeLayoutPositionType PositionType = GaugeLayoutPositionType::Factor;
    QPointF CenterPositionFactor{0.5, 0.5};
    QPoint CenterPosition{0, 0};
    double WidthFactor = 1.0;
    double HeightFactor = 1.0;
    bool Stretch = true;
};

enum class GaugeLinearRotation : int { Rotate0 = 0, Plus90 = 1, Minus90 = 2, Rotate180 = 3 };

class GaugeLinearScale : public GaugeQuantitativeScale {
public:
    explicit GaugeLinearScale(GaugeControl* control) : GaugeQuantitativeScale(control) {}
    GaugeScaleKind Kind() const override { return GaugeScaleKind::Linear; }

    GaugeLinearRotation Rotation() const { return rotation_; }
    // Out-of-range values keep the scale unrotated.
    void SetRotation(int rotation);
    // The control repaints after a change made through this reference once Changed is asked for; the
    // helpers that edit it call NotifyLayoutChanged.
    GaugeRectangularLayout& Layout() { return layout_; }
    void NotifyLayoutChanged() { Changed(); }
    // The scale's box in the control's rectangle.
    QRectF LayoutBox(const QRectF& controlBox) const;

    void Paint(QPainter& painter, const QRectF& box) const override;

private:
    GaugeLinearRotation rotation_ = GaugeLinearRotation::Rotate0;
    GaugeRectangularLayout layout_;
};

// The arc kinds share their drawing; each is its own class so a kind is recognised by its class alone.
class GaugeArcScale : public GaugeQuantitativeScale {
public:
    void Paint(QPainter& painter, const QRectF& box) const override;

protected:
    // The arc of the ticks in Qt's angles (degrees counter-clockwise from three o'clock), the pivot and
    // radius as factors of the box (radius of its smaller side), and the face: a whole disc, or a pie
    // reaching facePad degrees past both ends of the arc so end labels stay clear of its edges.
    struct ArcGeometry {
        double startAngle;
        double sweep;  // negative: clockwise
        QPointF pivot;
        double radius;
        double facePad;
        bool fullFace;
    };
    GaugeArcScale(GaugeControl* control, ArcGeometry geometry) : GaugeQuantitativeScale(control), geometry_(geometry) {}

private:
    ArcGeometry geometry_;
};

class GaugeCircularScale : public GaugeArcScale {
public:
    explicit GaugeCircularScale(GaugeControl* control)
        : GaugeArcScale(control, {225, -270, {0.5, 0.5}, 0.42, 0, true}) {}
    GaugeScaleKind Kind() const override { return GaugeScaleKind::Circular; }
};

class GaugeCircularHalfScale : public GaugeArcScale {
public:
    explicit GaugeCircularHalfScale(GaugeControl* control)
        : GaugeArcScale(control, {172, -164, {0.5, 0.8}, 0.6, 8, false}) {}
    GaugeScaleKind Kind() const override { return GaugeScaleKind::CircularHalf; }
};

class GaugeCircularQuarterLeftScale : public GaugeArcScale {
public:
    explicit GaugeCircularQuarterLeftScale(GaugeControl* control)
        : GaugeArcScale(control, {170, -70, {0.86, 0.86}, 0.72, 10, false}) {}
    GaugeScaleKind Kind() const override { return GaugeScaleKind::CircularQuarterLeft; }
};

class GaugeCircularQuarterRightScale : public GaugeArcScale {
public:
    explicit GaugeCircularQuarterRightScale(GaugeControl* control)
        : GaugeArcScale(control, {80, -70, {0.14, 0.86}, 0.72, 10, false}) {}
    GaugeScaleKind Kind() const override { return GaugeScaleKind::CircularQuarterRight; }
};

class GaugeCircularThreeFourthScale : public GaugeArcScale {
public:
    explicit GaugeCircularThreeFourthScale(GaugeControl* control)
        : GaugeArcScale(control, {225, -270, {0.5, 0.46}, 0.42, 6, false}) {}
    GaugeScaleKind Kind() const override { return GaugeScaleKind::CircularThreeFourth; }
};

class GaugeCircularWideScale : public GaugeArcScale {
public:
    explicit GaugeCircularWideScale(GaugeControl* control)
        : GaugeArcScale(control, {150, -120, {0.5, 0.95}, 0.78, 3, false}) {}
    GaugeScaleKind Kind() const override { return GaugeScaleKind::CircularWide; }
};

// The widget. Every scale fills the control's box (a linear scale its layout box), painted in the order
// added. Changes between BeginUpdate and EndUpdate paint once at the end; changes outside a bracket are
// gathered and painted at the next frame, so a burst of values costs one paint.
class GaugeControl : public QWidget {
    Q_OBJECT

public:
    explicit GaugeControl(QWidget* parent = nullptr);
    ~GaugeControl() override;

    // Codes above 7 make a digital scale, as 1 does.
    GaugeCustomScale* AddScale(GaugeScaleKind kind);
    int ScaleCount() const { return static_cast<int>(scales_.size()); }
    GaugeCustomScale* Scale(int index) const { return scales_.at(static_cast<size_t>(index)).get(); }
    void Clear();

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdateLocked() const { return updateCount_ > 0; }

    // The colour behind the scales while no skin is worn; a skin's "GaugeBackground" element wins.
    WindowsColor Color() const { return color_; }
    void SetColor(WindowsColor colour);
    // What an opaque control paints behind its scales now.
    QColor BackgroundColour() const;
    // A transparent control paints no colour of its own behind its scales.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);

    // Paints since construction; the benchmark reads it.
    qint64 PaintCount() const { return paintCount_; }

    // Called by the scales when something they show changed.
    void ScaleChanged();

    QSize sizeHint() const override { return {240, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ScheduleRepaint();

    std::vector<std::unique_ptr<GaugeCustomScale>> scales_;
    int updateCount_ = 0;
    bool changedWhileLocked_ = false;
    WindowsColor color_ = kGaugeDefaultColor;
    bool transparent_ = false;
    qint64 paintCount_ = 0;
    QTimer frameTimer_;
    bool paintRequested_ = false;  // update() asked for, paint not yet run
    QElapsedTimer sinceLastRequest_;
};

// A Windows colour value as a QColor; kGaugeDefaultColor gives the fallback.
QColor GaugeColor(WindowsColor colour, const QColor& fallback);

}  // namespace kestrelon::platform
