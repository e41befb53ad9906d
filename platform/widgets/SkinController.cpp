/*
 * Keeps the application's look in step with the chosen skin. SkinController holds the settings,
 * and a setter that changes one calls Changed, which syncs the skin elements at once and runs
 * Apply unless an update batch is open. Apply turns the settings into a Look and replaces the
 * application style only when the style's part of the look changed. It then sets the application
 * and per-class palettes, bumps a generation counter and emits SkinForm for each visible form. An
 * event filter on the application skins forms shown later with an older generation, and restores
 * the skin's palettes after the desktop changes theme or palette.
 */
#include "platform/widgets/SkinController.h"

#include <QApplication>
#include <QEvent>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <initializer_list>

#include "platform/widgets/SkinColours.h"
#include "platform/widgets/SkinElements.h"
#include "platform/widgets/SkinRegistry.h"

namespace kestrelon::platform {
namespace {

const char* const kGenerationProperty = "kestrelonSkinGeneration";

// The colour, moved toward black or white (whichever stands out more from the backgrounds) just far enough to
// reach the ratio against every background: a palette's accent stays recognisable where it is used as text.
QColor Readable(const QColor& colour, std::initializer_list<QColor> backgrounds, double ratio) {
    // The weakest contrast of a candidate over all backgrounds. With no backgrounds it stays 21,
    // so for any ratio up to 21 the colour comes back unchanged.
    const auto worst = [&](const QColor& candidate) {
        double least = 21.0;
        for (const QColor& background : backgrounds) least = std::min(least, Contrast(candidate, background));
        return least;
    };
    // Black is chosen only when it beats white over the worst background; a tie goes to white.
    const QColor target = worst(QColor(Qt::black)) > worst(QColor(Qt::white)) ? QColor(Qt::black) : QColor(Qt::white);
    // Twenty-one steps of 5% run from the colour itself to the target. The first step that reaches
    // the ratio wins, so an already readable colour comes back as it is.
    for (int step = 0; step <= 20; ++step) {
        const QColor candidate = Mix(colour, target, step / 20.0);
        if (worst(candidate) >= ratio) return candidate;
    }
    // Even the pure target, which is step 20, fell short; it is returned anyway.
    return target;
}

// Selected rows are filled with the highlight, a little lighter at the top in the style's gradient, under
// antialiased text: the pair keeps a margin over the 4.5 that text needs.
constexpr double kSelectionContrast = 5.5;

// The widget classes a desktop theme may give palettes of their own (as Qt's platform themes do); a skin
// gives each the skin's palette so that no message box, check box or list keeps the desktop's colours.
constexpr const char* kThemedClasses[] = {
    "QToolButton",      "QAbstractButton", "QCheckBox", "QRadioButton", "QHeaderView", "QAbstractItemView",
    "QMessageBoxLabel", "QTabBar",         "QLabel",    "QGroupBox",    "QMenu",       "QMenuBar",
    "QTextEdit",        "QTextControl",    "QLineEdit", "QComboBox",    "QMessageBox", "QDialog"};

// Top-level windows and dialogs; pop-ups, tool tips and alert windows follow the application palette alone.
bool IsForm(const QWidget* widget) {
    if (widget == nullptr || !widget->isWindow()) return false;
    // windowType masks the flags down to one type, so a Popup, ToolTip or Sheet is never a form.
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

}  // namespace

QString ScrollbarModeText(ScrollbarMode mode) {
    switch (mode) {
        case ScrollbarMode::Touch:
            return QStringLiteral("sbmTouch");
        case ScrollbarMode::Hybrid:
            return QStringLiteral("sbmHybrid");
        case ScrollbarMode::Default:
            break;
    }
    // Default and any value outside the enum both give sbmDefault.
    return QStringLiteral("sbmDefault");
}

std::optional<ScrollbarMode> ParseScrollbarMode(const QString& text) {
    for (ScrollbarMode mode : {ScrollbarMode::Default, ScrollbarMode::Touch, ScrollbarMode::Hybrid})
        if (text.trimmed().compare(ScrollbarModeText(mode), Qt::CaseInsensitive) == 0) return mode;
    return std::nullopt;
}

QString FormCornersText(FormCorners corners) {
    switch (corners) {
        case FormCorners::Rounded:
            return QStringLiteral("fcRounded");
        case FormCorners::Square:
            return QStringLiteral("fcSquare");
        case FormCorners::SmallRounded:
            return QStringLiteral("fcSmallRounded");
        case FormCorners::Default:
            break;
    }
    return QStringLiteral("fcDefault");
}

std::optional<FormCorners> ParseFormCorners(const QString& text) {
    for (FormCorners corners :
         {FormCorners::Default, FormCorners::Rounded, FormCorners::Square, FormCorners::SmallRounded})
        if (text.trimmed().compare(FormCornersText(corners), Qt::CaseInsensitive) == 0) return corners;
    return std::nullopt;
}

QPalette MakeApplicationPalette(const SkinPalette& p) {
    QPalette palette;
    // highlightedText is first made readable on the raw accent. The highlight is then moved
    // against that result at the stricter selection ratio, so the pair meets 5.5 even where the
    // accent alone would not.
    const QColor highlightedText = Readable(p.AccentText, {p.Accent}, 4.5);
    const QColor highlight = Readable(p.Accent, {highlightedText}, kSelectionContrast);
    // Links sit on both window and base backgrounds, so they must reach 4.5 against each.
    const QColor link = Readable(p.Accent, {p.Window, p.Base}, 4.5);
    const QColor light = Mix(p.Button, QColor(Qt::white), 0.5);
    const QColor mid = Mix(p.Window, p.Text, 0.3);
    const QColor dark = Mix(p.Window, p.Text, 0.55);
    // Active and Inactive get the same colours, so a window keeps its look when it loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, p.Window);
        palette.setColor(group, QPalette::WindowText, p.Text);
        palette.setColor(group, QPalette::Base, p.Base);
        palette.setColor(group, QPalette::AlternateBase, Mix(p.Base, p.Window, 0.5));
        palette.setColor(group, QPalette::Text, p.Text);
        palette.setColor(group, QPalette::Button, p.Button);
        palette.setColor(group, QPalette::ButtonText, p.Text);
        palette.setColor(group, QPalette::BrightText, p.AccentText);
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, highlightedText);
        palette.setColor(group, QPalette::Link, link);
        palette.setColor(group, QPalette::LinkVisited, Readable(Mix(p.Accent, p.Text, 0.3), {p.Window, p.Base}, 4.5));
        palette.setColor(group, QPalette::Light, light);
        palette.setColor(group, QPalette::Midlight, Mix(p.Button, light, 0.5));
        palette.setColor(group, QPalette::Mid, mid);
        palette.setColor(group, QPalette::Dark, dark);
        palette.setColor(group, QPalette::Shadow, Mix(dark, QColor(Qt::black), 0.5));
        palette.setColor(group, QPalette::ToolTipBase, p.Base);
        palette.setColor(group, QPalette::ToolTipText, p.Text);
        palette.setColor(group, QPalette::PlaceholderText, Mix(p.Base, p.Text, 0.5));
    }
    // Every role of the disabled group is the skin's too, so none falls back to the desktop's.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colourRole = static_cast<QPalette::ColorRole>(role);
        // NoRole names no colour and is skipped. The lines below then override the roles that
        // should look dimmed.
        if (colourRole != QPalette::NoRole)
            palette.setColor(QPalette::Disabled, colourRole, palette.color(QPalette::Active, colourRole));
    }
    // Disabled text lies 45% of the way from the window colour to the text colour: fainter than
    // dark at 55%, darker than mid at 30%.
    const QColor disabledText = Mix(p.Window, p.Text, 0.45);
    palette.setColor(QPalette::Disabled, QPalette::Window, p.Window);
    palette.setColor(QPalette::Disabled, QPalette::Base, Mix(p.Base, p.Window, 0.5));
    palette.setColor(QPalette::Disabled, QPalette::Button, Mix(p.Button, p.Window, 0.5));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, Mix(p.Accent, p.Window, 0.5));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, highlightedText);
    palette.setColor(QPalette::Disabled, QPalette::Light, light);
    palette.setColor(QPalette::Disabled, QPalette::Mid, Mix(mid, p.Window, 0.5));
    palette.setColor(QPalette::Disabled, QPalette::Dark, dark);
    return palette;
}

MessageWindow& FormMessageWindow(QWidget* form) {
    // Only a direct child with this name counts. Each form therefore gets one MessageWindow,
    // created on the first call and owned by the form as its child, and later calls return that
    // same one.
    auto* window = form->findChild<MessageWindow*>(QStringLiteral("FormWindowHandle"), Qt::FindDirectChildrenOnly);
    if (window == nullptr) {
        window = new MessageWindow(form);
        window->setObjectName(QStringLiteral("FormWindowHandle"));
    }
    return *window;
}

WindowHandle FormHandle(QWidget* form) {
    // A null form gives handle 0.
    return form != nullptr ? FormMessageWindow(form).Handle() : 0;
}

SkinController& SkinController::Instance() {
    // Created on the first call and never deleted.
    static SkinController* controller = new SkinController();
    return *controller;
}

SkinController::SkinController() {
    // Unskinned looks restore what is captured here. The controller therefore needs a QApplication
    // and must be created before any skin palette is set.
    nativeStyleName_ = QApplication::style() != nullptr ? QApplication::style()->name() : QStringLiteral("fusion");
    nativePalette_ = QApplication::palette();
    for (const char* className : kThemedClasses)
        nativeClassPalettes_.emplace_back(className, QApplication::palette(className));
    qApp->installEventFilter(this);
}

void SkinController::SetSkinName(const QString& name) {
    // Setting the same value returns early, so Changed and the re-apply it triggers run only on
    // real changes. The setters below follow the same rule, except SetFormCorners.
    if (skinName_ == name) return;
    skinName_ = name;
    Changed();
}

void SkinController::SetSkinPaletteName(const QString& name) {
    if (paletteName_ == name) return;
    paletteName_ = name;
    Changed();
}

void SkinController::SetUseSkins(bool useSkins) {
    if (useSkins_ == useSkins) return;
    useSkins_ = useSkins;
    Changed();
}

void SkinController::SetNativeStyle(bool nativeStyle) {
    if (nativeStyle_ == nativeStyle) return;
    nativeStyle_ = nativeStyle;
    Changed();
}

void SkinController::SetTouchMode(bool touchMode) {
    if (touchMode_ == touchMode) return;
    touchMode_ = touchMode;
    Changed();
}

void SkinController::SetScrollbarMode(ScrollbarMode mode) {
    if (scrollbarMode_ == mode) return;
    scrollbarMode_ = mode;
    Changed();
}

void SkinController::SetFormCorners(FormCorners corners) {
    // Stored only: this setter does not call Changed, so nothing is re-applied.
    formCorners_ = corners;
}

void SkinController::SetUseSkinsInPopupMenus(bool use) {
    if (useSkinsInPopupMenus_ == use) return;
    useSkinsInPopupMenus_ = use;
    Changed();
}

void SkinController::EndUpdate() {
    // The count never goes below zero, and pending changes are applied when the outermost update
    // ends.
    if (updateCount_ > 0) --updateCount_;
    if (updateCount_ == 0 && pending_) Apply();
}

void SkinController::Changed() {
    // Elements follow at once, even inside an update; only Apply waits for the batch to end.
    SyncElements();
    pending_ = true;
    if (updateCount_ == 0) Apply();
}

const SkinDefinition* SkinController::CurrentSkin() const {
    if (nativeStyle_ || !useSkins_) return nullptr;
    const SkinRegistry& registry = SkinRegistry::Instance();
    const SkinDefinition* skin = registry.Find(skinName_);
    // Falls back to the default skin, then to the first registered one. The result is nullptr only
    // when no skin is registered.
    if (skin == nullptr) skin = registry.Find(SkinRegistry::DefaultSkinName());
    if (skin == nullptr && !registry.Skins().empty()) skin = &registry.Skins().front();
    return skin;
}

const SkinPalette* SkinController::CurrentPalette() const {
    const SkinDefinition* skin = CurrentSkin();
    if (skin == nullptr || skin->Palettes.empty()) return nullptr;
    const SkinPalette* palette = skin->FindPalette(paletteName_);
    // An unknown palette name gives the skin's first palette.
    return palette != nullptr ? palette : &skin->Palettes.front();
}

SkinController::Look SkinController::CurrentLook() const {
    Look look;
    const SkinDefinition* skin = CurrentSkin();
    const SkinPalette* palette = CurrentPalette();
    // Skinned needs both a skin and a palette. Otherwise the skin fields stay as a default Look
    // has them. Scrollbars and touch mode below are set either way and still count when looks are
    // compared.
    look.Skinned = skin != nullptr && palette != nullptr;
    if (look.Skinned) {
        look.Skin = skin->Name;
        look.Palette = palette->Name;
        look.Style.Compact = skin->Spacing == SkinSpacing::Compact;
        look.Style.Skinned = true;
        look.SkinnedMenus = useSkinsInPopupMenus_;
    }
    look.Style.Scrollbars = scrollbarMode_;
    look.Style.TouchMode = touchMode_;
    return look;
}

void SkinController::Apply() {
    pending_ = false;
    const Look look = CurrentLook();
    // An unchanged look does nothing, not even a generation bump, so forms are not skinned again.
    if (applied_ && *applied_ == look) return;

    // Only the skinned flag and the style options decide whether a new style is built; a change of
    // palette or menus alone keeps the current style.
    const bool styleChanged = !applied_ || applied_->Skinned != look.Skinned || !(applied_->Style == look.Style);
    if (styleChanged) {
        // Skins draw on Fusion. Unskinned looks return to the style found at construction, and
        // Fusion is used when that name cannot be created.
        QStyle* base = QStyleFactory::create(look.Skinned ? QStringLiteral("Fusion") : nativeStyleName_);
        if (base == nullptr) base = QStyleFactory::create(QStringLiteral("Fusion"));
        // QApplication takes ownership of the style set here.
        QApplication::setStyle(new SkinStyle(base, look.Style));
    }

    SetPalettes(look);
    applied_ = look;
    ++generation_;
    // Hidden forms are left to the event filter, which skins them when they are shown.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (IsForm(window) && window->isVisible()) SkinWindow(window);
}

void SkinController::SetPalettes(const Look& look) {
    // Marks the palette changes this function sends, so the event filter does not queue a reassert
    // in answer to them.
    settingPalettes_ = true;
    if (look.Skinned) {
        const QPalette application = MakeApplicationPalette(*CurrentPalette());
        QApplication::setPalette(application);
        for (const auto& [className, native] : nativeClassPalettes_) {
            const bool menu = className == "QMenu" || className == "QMenuBar";
            // Menus and menu bars keep the desktop's palette unless popup menus are skinned.
            QApplication::setPalette(menu && !look.SkinnedMenus ? native : application, className.constData());
        }
    } else {
        QApplication::setPalette(nativePalette_);
        for (const auto& [className, native] : nativeClassPalettes_)
            QApplication::setPalette(native, className.constData());
    }
    settingPalettes_ = false;
}

void SkinController::ReassertPalettes() {
    // Cleared first, so a change arriving during or after this run queues a new reassert.
    reassertQueued_ = false;
    if (!applied_) return;
    if (!applied_->Skinned) {
        // The desktop's new colours are the Windows style's from now on.
        nativePalette_ = QApplication::palette();
        for (auto& [className, native] : nativeClassPalettes_) native = QApplication::palette(className.constData());
        return;
    }
    const QPalette application = MakeApplicationPalette(*CurrentPalette());
    // Nothing is set when every palette already matches, so a burst that changed nothing leaves
    // the palettes alone.
    bool worn = QApplication::palette() == application;
    for (const auto& [className, native] : nativeClassPalettes_) {
        const bool menu = className == "QMenu" || className == "QMenuBar";
        worn = worn &&
               QApplication::palette(className.constData()) == (menu && !applied_->SkinnedMenus ? native : application);
    }
    if (!worn) SetPalettes(*applied_);
}

void SkinController::SyncElements() {
    SkinElementRegistry& elements = SkinElementRegistry::Instance();
    const SkinDefinition* skin = CurrentSkin();
    const SkinPalette* palette = CurrentPalette();
    // When no skin is in use, the current elements are cleared.
    if (skin == nullptr || palette == nullptr) {
        elements.SetCurrentSkin(nullptr);
        return;
    }
    Skin* current = elements.CurrentSkin();
    // A different skin gets fresh elements built for the palette, and the same skin with another
    // palette is recoloured in place. The same skin and palette leave the elements untouched.
    if (current == nullptr || current->Name() != skin->Name) {
        elements.SetCurrentSkin(skin->CreateElements(*palette));
    } else if (elementsPalette_ != palette->Name) {
        RecolorElements(*current, *palette);
    }
    elementsPalette_ = palette->Name;
}

void SkinController::SkinWindow(QWidget* window) {
    // The stamp lets the Show handler tell a form already skinned in this generation from one that
    // missed it.
    window->setProperty(kGenerationProperty, generation_);
    emit SkinForm(window);
}

bool SkinController::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The reassert is queued so it runs after the burst has been delivered. settingPalettes_
    // excludes the events that SetPalettes causes itself.
    if ((type == QEvent::ThemeChange || type == QEvent::ApplicationPaletteChange) && !settingPalettes_ &&
        !reassertQueued_) {
        // Once for a burst: a theme change reaches every window, a palette change every widget.
        reassertQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { ReassertPalettes(); }, Qt::QueuedConnection);
    }
    // generation_ above 0 means a look has been applied at least once; before that, a shown form
    // has nothing to catch up on.
    if (type == QEvent::Show && generation_ > 0 && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (IsForm(widget) && widget->property(kGenerationProperty).toInt() != generation_) SkinWindow(widget);
    }
    // The base implementation returns false, so the event always goes on to its target.
    return QObject::eventFilter(watched, event);
}

}  // namespace kestrelon::platform
