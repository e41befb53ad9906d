// The gauge control, its captions and its quantitative scales.
#include "platform/widgets/GaugeControl.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace kestrelon::platform {

namespace {

// One frame at 60 Hz: values that arrive faster are gathered into the next paint.
constexpr qint64 kFrameNanoseconds = 1'000'000'000 / 60;

}  // namespace

QColor GaugeColor(WindowsColor colour, const QColor& fallback) {
    // kGaugeDefaultColor and any negative value mean the fallback; every other value goes through
    // ColorFromWindows.
    if (colour == kGaugeDefaultColor || colour < 0) return fallback;
    return ColorFromWindows(colour);
}

// --- GaugeCustomScale ---

GaugeCustomScale::GaugeCustomScale(GaugeControl* control) : control_(control) {}

void GaugeCustomScale::Changed() const {
    // A scale with no control only stores its settings.
    if (control_ != nullptr) control_->ScaleChanged();
}

void GaugeCustomScale::SetStyleName(const QString& name) {
    // The scale setters return early on an equal value, so nothing is scheduled; the caption
    // setters below request a repaint even when the value is unchanged.
    if (styleName_ == name) return;
    styleName_ = name;
    Changed();
}

void GaugeCustomScale::SetShowBackground(bool show) {
    if (showBackground_ == show) return;
    showBackground_ = show;
    Changed();
}

const GaugeColorScheme& GaugeCustomScale::Scheme() const {
    // The scheme is chosen by the scale's kind, as an integer, together with the style name.
    return GaugeStyleScheme(static_cast<int>(Kind()), styleName_);
}

// --- Captions ---

GaugeCaption::GaugeCaption(const GaugeCustomScale* scale) : scale_(scale) {
    font_.setPointSize(8);
}

void GaugeCaption::Changed() const {
    // A caption reaches the control only through its scale; with no scale, or a scale without a
    // control, the change is only stored.
    if (scale_ != nullptr && scale_->Control() != nullptr) scale_->Control()->ScaleChanged();
}

void GaugeCaption::SetText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    Changed();
}

void GaugeCaption::SetCenterPositionFactorX(double factor) {
    factorX_ = factor;
    Changed();
}

void GaugeCaption::SetCenterPositionFactorY(double factor) {
    factorY_ = factor;
    Changed();
}

void GaugeCaption::SetFont(const QFont& font) {
    font_ = font;
    Changed();
}

void GaugeCaption::SetFontColor(WindowsColor colour) {
    fontColor_ = colour;
    Changed();
}

void GaugeCaption::SetRotationAngle(double degrees) {
    rotation_ = degrees;
    Changed();
}

void GaugeCaption::SetVisible(bool visible) {
    visible_ = visible;
    Changed();
}

// Centred at its factors, then moved inward as far as needed to stay whole inside the box, so a caption
// placed on an edge (the quarter kinds) is still read in full.
void GaugeCaption::Paint(QPainter& painter, const QRectF& box, const GaugeColorScheme& scheme) const {
    if (!visible_ || text_.isEmpty()) return;
    painter.save();
    painter.setFont(font_);
    painter.setPen(GaugeColor(fontColor_, scheme.Text));
    const QRectF textBox = painter.fontMetrics().boundingRect(text_);
    QPointF centre(box.left() + factorX_ * box.width(), box.top() + factorY_ * box.height());
    // Each half-size is capped at half the box so the clamp bounds never cross. Example: a box
    // from x 0 to 200 with factor 1.0 and text 60 wide gives halfW 32, and centre x 200 clamps to
    // 168.
    const double halfW = std::min(textBox.width() / 2 + 2, box.width() / 2);
    const double halfH = std::min(textBox.height() / 2 + 1, box.height() / 2);
    centre.setX(std::clamp(centre.x(), box.left() + halfW, box.right() - halfW));
    centre.setY(std::clamp(centre.y(), box.top() + halfH, box.bottom() - halfH));
    painter.translate(centre);
    // Rotation is given anticlockwise, while QPainter turns clockwise on screen, hence the minus
    // sign.
    painter.rotate(-rotation_);
    // The rectangle is 400 px wider than the clamped width and centred on the same point, so text
    // wider than the box is still laid out around the centre.
    painter.drawText(QRectF(-halfW - 200, -halfH, 2 * halfW + 400, 2 * halfH), Qt::AlignCenter, text_);
    painter.restore();
}

GaugeCaption* GaugeCaptionCollection::Add() {
    // A new caption belongs to the collection's scale and is owned by the collection until Clear.
    items_.push_back(std::make_unique<GaugeCaption>(scale_));
    if (scale_->Control() != nullptr) scale_->Control()->ScaleChanged();
    return items_.back().get();
}

void GaugeCaptionCollection::Clear() {
    items_.clear();
    if (scale_->Control() != nullptr) scale_->Control()->ScaleChanged();
}

// --- Quantitative scales ---

void GaugeQuantitativeScale::SetValue(float value) {
    // An equal value schedules nothing; NaN never compares equal, so it always schedules.
    if (value_ == value) return;
    value_ = value;
    Changed();
}

void GaugeQuantitativeScale::SetRange(float minValue, float maxValue) {
    // Written as a negation so that NaN bounds and empty or reversed ranges are all ignored, which
    // keeps max - min positive for Fraction and TickLabel.
    if (!(maxValue > minValue)) return;
    min_ = minValue;
    max_ = maxValue;
    Changed();
}

void GaugeQuantitativeScale::SetTickCounts(int major, int minor) {
    // At least two majors keeps TickLabel's divisor majorTicks_ - 1 and the scales' step count
    // above zero.
    majorTicks_ = std::max(2, major);
    minorTicks_ = std::max(0, minor);
    Changed();
}

double GaugeQuantitativeScale::Fraction() const {
    // A non-finite value shows as the minimum. Other values are clamped: over the range 0 to 200,
    // 50 gives 0.25 and 250 gives 1.
    if (!std::isfinite(value_)) return 0;
    return std::clamp((static_cast<double>(value_) - min_) / (max_ - min_), 0.0, 1.0);
}

QString GaugeQuantitativeScale::TickLabel(int majorIndex) const {
    // Majors are evenly spaced from min to max, so 0 to 100 with 5 majors labels 0, 25, 50, 75 and
    // 100. Four significant digits shows 0.123456 as 0.1235.
    const double value = min_ + (max_ - min_) * majorIndex / (majorTicks_ - 1);
    return QString::number(value, 'g', 4);
}

void GaugeQuantitativeScale::PaintCaptions(QPainter& painter, const QRectF& box) const {
    for (int i = 0; i < captions_.Count(); ++i) captions_.Item(i)->Paint(painter, box, Scheme());
}

// The face and rim fill the region the arc sweeps (a pie widened a little), the ticks run along the arc
// with labels inside it, the needle turns about the pivot.
void GaugeArcScale::Paint(QPainter& painter, const QRectF& box) const {
    const GaugeColorScheme& scheme = Scheme();
    const double side = std::min(box.width(), box.height());
    // The pivot is placed as fractions of the box, and the radius as a fraction of the shorter
    // side, so the dial keeps its shape in a box that is not square.
    const QPointF pivot(box.left() + geometry_.pivot.x() * box.width(), box.top() + geometry_.pivot.y() * box.height());
    const double radius = geometry_.radius * side;
    const double start = geometry_.startAngle;
    const double sweep = geometry_.sweep;
    // Angles are degrees anticlockwise from the positive x axis, and y is subtracted because
    // screen y grows downward; angle 90 at r 10 is 10 px above the pivot.
    auto pointAt = [&](double angleDeg, double r) {
        const double a = qDegreesToRadians(angleDeg);
        return QPointF(pivot.x() + r * std::cos(a), pivot.y() - r * std::sin(a));
    };

    painter.save();
    painter.setClipRect(box);
    if (ShowBackground()) {
        QPainterPath face;
        // The face reaches 8% beyond the tick radius.
        const double faceRadius = radius * 1.08;
        const QRectF faceBox(pivot.x() - faceRadius, pivot.y() - faceRadius, 2 * faceRadius, 2 * faceRadius);
        if (geometry_.fullFace) {
            face.addEllipse(faceBox);
        } else {
            // The pad moves both ends outward by facePad degrees whichever way the sweep turns.
            // Example: start 225, sweep -270 and facePad 5 give an arc from 230 sweeping -280, 5°
            // past each end.
            const double pad = sweep < 0 ? geometry_.facePad : -geometry_.facePad;
            face.moveTo(pivot);
            face.arcTo(faceBox, start + pad, sweep - 2 * pad);
            face.closeSubpath();
            QPainterPath hub;
            // The hub disc reaches 0.16 of the radius, so the needle tail at 0.1 and the pivot cap
            // at 0.06 sit on the face.
            hub.addEllipse(pivot, radius * 0.16, radius * 0.16);
            face = face.united(hub);
        }
        painter.setPen(QPen(scheme.Rim, std::max(2.0, side * 0.025)));
        painter.setBrush(scheme.Face);
        painter.drawPath(face);
    }

    const int majors = MajorTickCount();
    const int minors = MinorTickCount();
    // Example: 5 majors and 4 minors give 4 × 5 = 20 steps, with majors at i = 0, 5, …, 20
    // labelled with index i / 5.
    const int steps = (majors - 1) * (minors + 1);
    QFont labelFont = painter.font();
    labelFont.setPixelSize(std::max(8, static_cast<int>(side * 0.06)));
    painter.setFont(labelFont);
    for (int i = 0; i <= steps; ++i) {
        const bool major = i % (minors + 1) == 0;
        const double angle = start + sweep * i / steps;
        // Major ticks start at 0.84 of the radius and minor ones at 0.9; both end at 0.97, outside
        // the labels at 0.7.
        const double inner = radius * (major ? 0.84 : 0.9);
        painter.setPen(QPen(scheme.Ticks, major ? std::max(1.5, side * 0.012) : 1.0));
        painter.drawLine(pointAt(angle, inner), pointAt(angle, radius * 0.97));
        if (major) {
            const QPointF at = pointAt(angle, radius * 0.7);
            painter.drawText(QRectF(at.x() - 30, at.y() - 10, 60, 20), Qt::AlignCenter, TickLabel(i / (minors + 1)));
        }
    }

    const double needleAngle = start + sweep * Fraction();
    QPen needlePen(scheme.Needle, std::max(2.0, side * 0.02), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(needlePen);
    // The needle runs from 0.1 of the radius behind the pivot to 0.9 of it along its angle.
    painter.drawLine(pointAt(needleAngle + 180, radius * 0.1), pointAt(needleAngle, radius * 0.9));
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.Rim);
    painter.drawEllipse(pivot, radius * 0.06, radius * 0.06);
    painter.restore();

    PaintCaptions(painter, box);
}

// --- Linear scale ---

void GaugeLinearScale::SetRotation(int rotation) {
    // Values 0 to 3 are cast to the rotation enum; any other value becomes Rotate0.
    rotation_ =
        (rotation >= 0 && rotation <= 3) ? static_cast<GaugeLinearRotation>(rotation) : GaugeLinearRotation::Rotate0;
    Changed();
}

QRectF GaugeLinearScale::LayoutBox(const QRectF& controlBox) const {
    // Factors are clamped between 0.05 and 1.5 of the control box, so a zero or very large factor
    // still gives a drawable box.
    const double width = controlBox.width() * std::clamp(layout_.WidthFactor, 0.05, 1.5);
    const double height = controlBox.height() * std::clamp(layout_.HeightFactor, 0.05, 1.5);
    QPointF centre =
        layout_.PositionType == GaugeLayoutPositionType::Pixels
            ? QPointF(controlBox.left() + layout_.CenterPosition.x(), controlBox.top() + layout_.CenterPosition.y())
            : QPointF(controlBox.left() + layout_.CenterPositionFactor.x() * controlBox.width(),
                      controlBox.top() + layout_.CenterPositionFactor.y() * controlBox.height());
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

// Drawn left to right in an unrotated frame whose long side runs along the bar, then turned as asked.
void GaugeLinearScale::Paint(QPainter& painter, const QRectF& controlBox) const {
    const GaugeColorScheme& scheme = Scheme();
    const QRectF box = LayoutBox(controlBox);
    const bool upright = rotation_ == GaugeLinearRotation::Plus90 || rotation_ == GaugeLinearRotation::Minus90;
    // For the two quarter turns, the box's height becomes the bar's length.
    const double length = upright ? box.height() : box.width();
    const double thickness = upright ? box.width() : box.height();

    painter.save();
    painter.setClipRect(controlBox);
    painter.translate(box.center());
    switch (rotation_) {
        case GaugeLinearRotation::Plus90:
            // QPainter's -90 turns the frame anticlockwise, so the bar's left end, its minimum,
            // ends up at the bottom.
            painter.rotate(-90);
            break;
        case GaugeLinearRotation::Minus90:
            painter.rotate(90);
            break;
        case GaugeLinearRotation::Rotate180:
            painter.rotate(180);
            break;
        case GaugeLinearRotation::Rotate0:
            break;
    }
    const QRectF frame(-length / 2, -thickness / 2, length, thickness);
    if (ShowBackground()) {
        painter.setPen(QPen(scheme.Rim, std::max(2.0, thickness * 0.03)));
        painter.setBrush(scheme.Face);
        painter.drawRoundedRect(frame.adjusted(2, 2, -2, -2), thickness * 0.08, thickness * 0.08);
    }
    // 7% of the length is left at each end; the bar starts 12% of the thickness from the top and
    // is 14% thick.
    const double margin = length * 0.07;
    const double left = frame.left() + margin;
    const double right = frame.right() - margin;
    const double barTop = frame.top() + thickness * 0.12;
    const double barHeight = thickness * 0.14;
    painter.setPen(QPen(scheme.Ticks, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(left, barTop, right - left, barHeight));
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.Needle);
    // The fill covers the value's fraction of the bar, drawn from the minimum end.
    painter.drawRect(QRectF(left, barTop, (right - left) * Fraction(), barHeight));

    const int majors = MajorTickCount();
    const int minors = MinorTickCount();
    const int steps = (majors - 1) * (minors + 1);
    QFont labelFont = painter.font();
    labelFont.setPixelSize(std::max(8, static_cast<int>(thickness * 0.11)));
    painter.setFont(labelFont);
    // Ticks and labels end above the middle of the box, which captions use.
    const double tickTop = barTop + barHeight + thickness * 0.03;
    for (int i = 0; i <= steps; ++i) {
        const bool major = i % (minors + 1) == 0;
        const double x = left + (right - left) * i / steps;
        painter.setPen(QPen(scheme.Ticks, major ? 2 : 1));
        painter.drawLine(QPointF(x, tickTop), QPointF(x, tickTop + thickness * (major ? 0.08 : 0.04)));
        if (major) {
            painter.drawText(QRectF(x - 30, tickTop + thickness * 0.09, 60, thickness * 0.13), Qt::AlignCenter,
                             TickLabel(i / (minors + 1)));
        }
    }
    painter.restore();

    // Captions are laid out in the unturned layout box, after the restore, so they stay level at
    // any rotation.
    PaintCaptions(painter, box);
}

// --- The control ---

GaugeControl::GaugeControl(QWidget* parent) : QWidget(parent) {
    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    // When the frame wait ends, a paint is marked as requested and the frame clock restarts, which
    // later requests measure from.
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        paintRequested_ = true;
        sinceLastRequest_.restart();
        update();
    });
    sinceLastRequest_.start();
}

GaugeControl::~GaugeControl() = default;

GaugeCustomScale* GaugeControl::AddScale(GaugeScaleKind kind) {
    std::unique_ptr<GaugeCustomScale> scale;
    switch (kind) {
        case GaugeScaleKind::Circular:
            scale = std::make_unique<GaugeCircularScale>(this);
            break;
        case GaugeScaleKind::Linear:
            scale = std::make_unique<GaugeLinearScale>(this);
            break;
        case GaugeScaleKind::CircularHalf:
            scale = std::make_unique<GaugeCircularHalfScale>(this);
            break;
        case GaugeScaleKind::CircularQuarterLeft:
            scale = std::make_unique<GaugeCircularQuarterLeftScale>(this);
            break;
        case GaugeScaleKind::CircularQuarterRight:
            scale = std::make_unique<GaugeCircularQuarterRightScale>(this);
            break;
        case GaugeScaleKind::CircularThreeFourth:
            scale = std::make_unique<GaugeCircularThreeFourthScale>(this);
            break;
        case GaugeScaleKind::CircularWide:
            scale = std::make_unique<GaugeCircularWideScale>(this);
            break;
        case GaugeScaleKind::Digital:
        default:
            // Any kind not listed above also makes a digital scale. The control owns each scale,
            // and the returned pointer stays valid until Clear or destruction.
            scale = std::make_unique<GaugeDigitalScale>(this);
            break;
    }
    scales_.push_back(std::move(scale));
    ScaleChanged();
    return scales_.back().get();
}

void GaugeControl::Clear() {
    scales_.clear();
    ScaleChanged();
}

void GaugeControl::BeginUpdate() {
    // Calls nest, and only the outermost EndUpdate can repaint.
    ++updateCount_;
}

void GaugeControl::EndUpdate() {
    // An EndUpdate with no matching BeginUpdate is ignored; the outermost one schedules a paint
    // only if something changed meanwhile.
    if (updateCount_ == 0) return;
    if (--updateCount_ == 0 && changedWhileLocked_) {
        changedWhileLocked_ = false;
        ScheduleRepaint();
    }
}

void GaugeControl::SetColor(WindowsColor colour) {
    if (color_ == colour) return;
    color_ = colour;
    ScaleChanged();
}

void GaugeControl::SetTransparent(bool transparent) {
    if (transparent_ == transparent) return;
    transparent_ = transparent;
    ScaleChanged();
}

void GaugeControl::ScaleChanged() {
    if (updateCount_ > 0) {
        changedWhileLocked_ = true;
        return;
    }
    ScheduleRepaint();
}

// The first change after a quiet frame paints at the next turn of the event loop; later ones wait for
// the rest of the frame counted from the last request, so a burst of values gives one paint per frame.
// A change made while a requested paint is still pending is drawn by that paint.
void GaugeControl::ScheduleRepaint() {
    // A hidden widget may never paint, so a pending request only blocks scheduling while the
    // widget is visible.
    if (frameTimer_.isActive() || (paintRequested_ && isVisible())) return;
    // Example: 5 ms after the last request the remaining wait is about 11.67 ms, rounded up to 12;
    // after 20 ms it is 0.
    const qint64 rest = std::max<qint64>(0, kFrameNanoseconds - sinceLastRequest_.nsecsElapsed());
    frameTimer_.start(static_cast<int>((rest + 999'999) / 1'000'000));
}

// A skin paints the control in its "GaugeBackground" element, so a new skin or palette recolours every gauge
// (the change of palette that comes with it repaints the control); without a skin the control's own colour.
QColor GaugeControl::BackgroundColour() const {
    // The window colour is the fallback when the skin element or the control's colour is the
    // default.
    const QColor window = palette().color(QPalette::Window);
    if (Skin* skin = SkinElementRegistry::Instance().CurrentSkin())
        if (const SkinElement* element = skin->FindElement(QStringLiteral("Common"), QStringLiteral("GaugeBackground")))
            return GaugeColor(element->Color, window);
    return GaugeColor(color_, window);
}

void GaugeControl::paintEvent(QPaintEvent*) {
    ++paintCount_;
    // Clearing the flag lets the next change schedule a paint again.
    paintRequested_ = false;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A transparent control leaves whatever lies behind it unpainted.
    if (!transparent_) painter.fillRect(rect(), BackgroundColour());
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Scales paint in the order they were added, each on top of the earlier ones, within a box
    // inset by 2 px.
    for (const auto& scale : scales_) scale->Paint(painter, box);
}

}  // namespace kestrelon::platform
