// Gauge scales from their stored kind codes, and the caption placement of each kind.
#include "scale/device/GaugeControlHelpers.h"

#include <optional>

namespace kestrelon {

using namespace platform;

namespace {

// Where a new scale's first caption is centred, as factors of the scale's box; an empty X keeps the
// caption's own.
struct CaptionPlace {
    std::optional<double> x;
    double y;
};

// Each kind is recognised by its own class: the half, quarter, three-fourth and wide kinds are not
// circular scales here.
std::optional<CaptionPlace> CaptionPlaceOf(const GaugeCustomScale& scale) {
    if (dynamic_cast<const GaugeCircularScale*>(&scale)) return CaptionPlace{std::nullopt, 0.75};
    if (dynamic_cast<const GaugeLinearScale*>(&scale)) return CaptionPlace{std::nullopt, 0.6};
    if (dynamic_cast<const GaugeCircularHalfScale*>(&scale)) return CaptionPlace{0.1, 0.1};
    if (dynamic_cast<const GaugeCircularQuarterLeftScale*>(&scale)) return CaptionPlace{0.0, 0.2};
    if (dynamic_cast<const GaugeCircularQuarterRightScale*>(&scale)) return CaptionPlace{1.0, 0.2};
    if (dynamic_cast<const GaugeCircularThreeFourthScale*>(&scale)) return CaptionPlace{std::nullopt, 0.75};
    if (dynamic_cast<const GaugeCircularWideScale*>(&scale)) return CaptionPlace{std::nullopt, 0.7};
    return std::nullopt;
}

// Begin and end update of a control, which may be absent.
class UpdateBracket {
public:
    explicit UpdateBracket(GaugeControl* control) : control_(control) {
        if (control_) control_->BeginUpdate();
    }
    ~UpdateBracket() {
        if (control_) control_->EndUpdate();
    }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    GaugeControl* control_;
};

}  // namespace

GaugeCustomScale* AddGaugeScale(quint8 kindCode, GaugeControl& control) {
    UpdateBracket bracket(&control);
    const auto kind = kindCode > 7 ? GaugeScaleKind::Digital : static_cast<GaugeScaleKind>(kindCode);
    return control.AddScale(kind);
}

GaugeCaption* AddGaugeScaleCaption(GaugeCustomScale& scale) {
    auto* quantitative = dynamic_cast<GaugeQuantitativeScale*>(&scale);
    if (quantitative == nullptr) return nullptr;
    UpdateBracket bracket(scale.Control());
    quantitative->Captions().Add();
    GaugeCaption* caption = quantitative->Captions().Item(0);
    if (const auto place = CaptionPlaceOf(scale)) {
        if (place->x) caption->SetCenterPositionFactorX(*place->x);
        caption->SetCenterPositionFactorY(place->y);
    }
    QFont font = caption->Font();
    font.setPointSize(static_cast<int>(font.pointSize() * 1.25));
    caption->SetFont(font);
    return caption;
}

void GetGaugeStyleNames(quint8 kindCode, QStringList& names) {
    names.clear();
    names << GaugeStyleNames(kindCode > 7 ? static_cast<int>(GaugeScaleKind::Digital) : kindCode);
}

void SetScaleValue(GaugeQuantitativeScale& scale, float value) {
    scale.SetValue(value);
}

GaugeCaptionCollection* GetScaleCaptions(GaugeCustomScale& scale) {
    auto* quantitative = dynamic_cast<GaugeQuantitativeScale*>(&scale);
    return quantitative ? &quantitative->Captions() : nullptr;
}

GaugeRectangularLayout* GetRectangularLayout(GaugeCustomScale& scale) {
    auto* linear = dynamic_cast<GaugeLinearScale*>(&scale);
    return linear ? &linear->Layout() : nullptr;
}

}  // namespace kestrelon
