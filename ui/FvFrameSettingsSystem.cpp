/*
 * Builds and fills the System Information settings page: a layout control of value labels for the
 * operating system, hardware, appearance, memory, identification and format settings, beside a
 * column of buttons that run system dialog actions. The buttons use the owner's TDMSystem child
 * when there is one, and the page's own otherwise. After BuildForm, the constructor starts a
 * 30-second memory refresh and a one-shot serial-port detection, listens for setting changes, then
 * calls Fill. Fill must run last because it executes ActionSkinForm and watches the screens. The
 * window group and the format settings are built hidden and are shown or hidden by the Ctrl+Alt+D
 * action. The free functions turn a QLocale, the screens and a byte count into the texts these
 * labels show.
 */
#include "ui/FvFrameSettingsSystem.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/core/Application.h"
#include "platform/core/SettingChangeNotifier.h"
#include "platform/widgets/FormattedLabel.h"
#include "platform/widgets/LayoutControl.h"
#include "platform/widgets/MainForm.h"
#include "scale/settings/PortHelpers.h"
#include "services/AlertWindowHelpers.h"
#include "services/DMSystem.h"
#include "services/LayoutControlHelpers.h"
#include "services/TImageLists.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFrameSettingsFolders.h"
#include "ui/FvFrameSettingsScaleAPHelp.h"

namespace kestrelon {
namespace {
// A thin wrapper around the global skin controller. Only Present and UseSkins check the controller
// for null; the name getters are called only once UseSkins is true.
struct SkinModule {
    static bool Present() { return DMSkinController != nullptr; }
    static bool UseSkins() { return Present() && DMSkinController->GetUseSkins(); }
    static QString SkinName() { return DMSkinController->GetSkinName(); }
    static QString PaletteName() { return DMSkinController->GetSkinPaletteName(); }
    // The page registers and unregisters under the same key 0, with ActionSkinForm as its client.
    static void Register(platform::Action* action) { DMSkinController->RegisterSkinClient(0, action); }
    static void Unregister(platform::Action* action) { DMSkinController->UnregisterSkinClient(0, action); }
};
}  // namespace
}  // namespace kestrelon

namespace kestrelon {

namespace {

// The currency layouts of the Windows format settings, in their numbering, with "$" for the symbol.
const QStringList kPositiveCurrencyFormats{"$1", "1$", "$ 1", "1 $"};
// A layout's position in each list is its format number. CurrencyLayout's output is matched
// against the list exactly.
const QStringList kNegativeCurrencyFormats{"($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
                                           "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};

// The locale's currency text for the amount as a layout: the symbol as "$", the digits as one "1", every
// kind of blank as a space.
QString CurrencyLayout(const QLocale& locale, qlonglong amount) {
    QString text = locale.toCurrencyString(amount);
    const QString symbol = locale.currencySymbol();
    if (!symbol.isEmpty()) text.replace(symbol, QStringLiteral("$"));
    QString layout;
    for (const QChar c : text) {
        // A run of digits collapses to one "1". Grouped digits such as "1,000" would become "1,1",
        // but an amount of 1 or −1 has none.
        if (c.isDigit()) {
            if (!layout.endsWith(u'1')) layout += u'1';
        } else if (c.isSpace() || c == QChar(0x202F) || c == QChar(0x00A0)) {
            layout += u' ';
        } else if (c == locale.negativeSign().front()) {
            layout += u'-';
        } else {
            layout += c;
        }
    }
    return layout;
}

// Returns the position of text in the list, or the fallback when it is not there.
int IndexOr(const QStringList& list, const QString& text, int fallback) {
    const int index = static_cast<int>(list.indexOf(text));
    return index < 0 ? fallback : index;
}

// The first character of the format that is not a field letter: the separator between its fields.
QString FieldSeparator(const QString& format, const QString& fallback) {
    // For "dd.MM.yyyy" the result is ".", and for "M/d/yy" it is "/". A format with only letters
    // and quotes, such as "yyyyMMdd", yields the fallback.
    for (const QChar c : format) {
        if (!c.isLetter() && c != u'\'') return QString(c);
    }
    return fallback;
}

QString Entry(const QString& name, const QString& value) {
    // The bracket markup makes the name bold in the formatted label.
    return QStringLiteral("[b]%1[/b]: %2").arg(name, value);
}

// " January, February, ..." : each name after one blank, joined by commas.
QString NameList(const QString& name, const QStringList& names) {
    QStringList prefixed;
    for (const QString& n : names) prefixed << u' ' + n;
    return QStringLiteral("[b]%1[/b]:%2").arg(name, prefixed.join(u','));
}

}  // namespace

// The list is cleared first and then holds the entries in a fixed order. The empty strings become
// blank lines between sections.
void ListFormatSettings(QStringList& list, const QLocale& locale, const QStringList& arguments) {
    list.clear();
    // This is the double overload, which includes the currency's decimals. Counting the digits
    // after the last decimal point turns "$1.00" into 2. A text with no decimal point counts 0.
    const QString currency = locale.toCurrencyString(1.0);
    const qsizetype point = currency.lastIndexOf(locale.decimalPoint());
    int currencyDecimals = 0;
    if (point >= 0) {
        for (qsizetype i = point + 1; i < currency.size() && currency.at(i).isDigit(); ++i) ++currencyDecimals;
    }
    // Windows counts an unknown layout as its default: symbol first without a blank, minus sign first.
    const int currencyFormat = IndexOr(kPositiveCurrencyFormats, CurrencyLayout(locale, 1), 0);
    // The fallback of 1 is the "-$1" layout.
    const int negativeFormat = IndexOr(kNegativeCurrencyFormats, CurrencyLayout(locale, -1), 1);
    // Windows derives the list separator the same way: a semicolon where the comma marks decimals.
    const QString listSeparator =
        locale.decimalPoint() == QStringLiteral(",") ? QStringLiteral(";") : QStringLiteral(",");
    // The short date and time formats feed both the separator entries and their own entries.
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);

    QStringList longMonths;
    QStringList shortMonths;
    for (int month = 1; month <= 12; ++month) {
        longMonths << locale.monthName(month, QLocale::LongFormat);
        shortMonths << locale.monthName(month, QLocale::ShortFormat);
    }
    // Sunday first, as the format settings count the days.
    QStringList days{locale.dayName(7, QLocale::LongFormat)};
    // Qt numbers Monday as 1 and Sunday as 7, so day 7 comes first and days 1–6 follow.
    for (int day = 1; day <= 6; ++day) days << locale.dayName(day, QLocale::LongFormat);

    list << Entry("CurrencyString", locale.currencySymbol()) << Entry("CurrencyFormat", QString::number(currencyFormat))
         << Entry("CurrencyDecimals", QString::number(currencyDecimals))
         << Entry("DateSeparator", FieldSeparator(shortDate, QStringLiteral("/")))
         << Entry("TimeSeparator", FieldSeparator(shortTime, QStringLiteral(":")))
         << Entry("ListSeparator", listSeparator) << Entry("ShortDateFormat", shortDate)
         << Entry("LongDateFormat", locale.dateFormat(QLocale::LongFormat)) << Entry("TimeAMString", locale.amText())
         << Entry("TimePMString", locale.pmText()) << Entry("ShortTimeFormat", shortTime)
         << Entry("LongTimeFormat", locale.timeFormat(QLocale::LongFormat)) << NameList("LongMonthNames", longMonths)
         << NameList("ShortMonthNames", shortMonths) << NameList("LongDayNames", days)
         << Entry("ThousandSeparator", locale.groupSeparator())
         << Entry("DecimalSeparator", locale.decimalPoint())
         // The program reads two-digit years nowhere; the value is the format settings' default window.
         << Entry("TwoDigitYearCenturyWindow", QString::number(50u))
         << Entry("NegCurrFormat", QString::number(negativeFormat))
         << Entry("NormalizedLocaleName", locale.name().replace(u'_', u'-')) << QString()
         << Entry("Exe", arguments.value(0));
    // The count and the parameter list appear only when there is at least one argument after the
    // program path. The parameters are joined by blanks and then trimmed.
    if (arguments.size() > 1) {
        list << QStringLiteral("[b]ParamCount[/b]: %1").arg(arguments.size() - 1)
             << Entry("ParamStr", arguments.mid(1).join(u' ').trimmed()) << QString();
    }
}

// Each monitor gets a bold heading and two lines, with a blank line between monitors. Monitors are
// numbered from 1 in the order of the list.
QString MonitorResolutionText(const QList<QScreen*>& screens) {
    QStringList lines;
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen* screen = screens[i];
        if (i > 0) lines << QString();
        // In device pixels, as the monitor itself counts them: Qt scales sizes (not positions) down by the
        // screen's pixel ratio.
        const QRect bounds = screen->geometry();
        // For example, at a ratio of 1.5, a logical width of 1280 is reported as 1920 and a
        // logical DPI of 96 as 144.
        const qreal ratio = screen->devicePixelRatio();
        lines << QStringLiteral("[B]Monitor %1:[/B]\nDPI: %2")
                     .arg(i + 1)
                     .arg(qRound(screen->logicalDotsPerInch() * ratio))
              << QStringLiteral("Top: %1, Left: %2, Width: %3, Height: %4")
                     .arg(bounds.top())
                     .arg(bounds.left())
                     .arg(qRound(bounds.width() * ratio))
                     .arg(qRound(bounds.height() * ratio));
    }
    return lines.join(u'\n');
}

QString MegabytesText(std::uint64_t bytes) {
    // 8,589,934,592 bytes gives 8192 MB. llround rounds halves away from zero, so 1.5 MB shows as
    // 2 MB.
    return QStringLiteral("%1 MB").arg(std::llround(static_cast<double>(bytes) / 1024.0 / 1024.0));
}

namespace {

using platform::FormattedLabel;
using platform::LayoutControl;
using platform::LayoutDirection;
using platform::LayoutGroup;

// Both intervals are in milliseconds. The memory timer repeats, while the port timer turns itself
// off once it has run.
constexpr int kMemoryInterval = 30000;
constexpr int kPortDetectionDelay = 2000;
// Windows' setting-change flags for the logical DPI override and the work area.
constexpr int kFlagLogicalDpi = 159;
constexpr int kFlagWorkArea = 47;
// The progress bar's colour turns to the overload colour above this load.
constexpr int kMemoryOverload = 80;
// The desktop-theme icon of MainMenu: the drop-down button's own glyph.
constexpr int kDisplayPropertiesImage = 92;

// The text can be selected with the mouse but not edited.
QLabel* ValueLabel(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

FormattedLabel* MarkupLabel(const QString& name) {
    auto* label = new FormattedLabel;
    label->setObjectName(name);
    return label;
}

// The program file and its arguments, as the command line gave them.
QStringList CommandLine() {
    QStringList arguments = QCoreApplication::arguments();
    // The guard ensures index 0 exists before it is replaced.
    if (arguments.isEmpty()) arguments << QString();
    // Index 0 becomes the application's full file path, whatever form the first argument had.
    arguments[0] = QCoreApplication::applicationFilePath();
    return arguments;
}

void ShowLoad(QProgressBar& bar, int load) {
    // The bar shows the clamped value, but the colour test uses the load as given. A load of
    // exactly 80 keeps the default colour.
    bar.setValue(std::clamp(load, 0, 100));
    bar.setStyleSheet(load > kMemoryOverload ? QStringLiteral("QProgressBar::chunk { background: #d9342b; }")
                                             : QString());
}

}  // namespace

// The page always creates its own TDMSystem. Computer information and the Shell About action come
// from it, while the buttons may use the owner's.
TFrameSettingsSystem::TFrameSettingsSystem(QWidget* owner) : QWidget(owner), DMSystem(std::make_unique<TDMSystem>()) {
    setObjectName(QStringLiteral("FrameSettingsSystem"));
    setProperty("HelpContext", HelpContext);
    // Only a direct child of the owner named "DMSystem" is taken.
    auto* ownerSystem =
        owner ? owner->findChild<TDMSystem*>(QStringLiteral("DMSystem"), Qt::FindDirectChildrenOnly) : nullptr;
    buttonsSystem_ = ownerSystem ? ownerSystem : DMSystem.get();

    // The actions exist before Fill runs, which executes ActionSkinForm.
    ActionList1 = new platform::ActionList(QStringLiteral("ActionList1"), this);
    ActionSkinForm = &ActionList1->Add(QStringLiteral("ActionSkinForm"));
    ActionSkinForm->SetOnExecute([this] { ActionSkinFormExecute(); });
    ActionViewResolutionButtons = &ActionList1->Add(QStringLiteral("ActionViewResolutionButtons"));
    // With AutoCheck, the action keeps its own checked state, which its handler reads.
    ActionViewResolutionButtons->SetAutoCheck(true);
    ActionViewResolutionButtons->SetShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
    ActionViewResolutionButtons->SetOnExecute([this] { ActionViewResolutionButtonsExecute(); });
    ActionUpdateWindowPos = &ActionList1->Add(QStringLiteral("ActionUpdateWindowPos"));
    ActionUpdateWindowPos->SetOnExecute([this] { ActionUpdateWindowPosExecute(); });
    AddPageHelpAction(*ActionList1, *this);

    // Every label and group pointer is set here; the timers and Fill below use them.
    BuildForm();

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.SetInterval(kMemoryInterval);
    Timer1.SetOnTimer([this] { Timer1Timer(); });
    Timer1.SetEnabled(true);
    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer2.SetInterval(kPortDetectionDelay);
    Timer2.SetOnTimer([this] { Timer2Timer(); });
    // The port timer keeps firing every two seconds until the hardware group is shown; its handler
    // then turns it off.
    Timer2.SetEnabled(true);
    connect(&platform::SettingChangeNotifier::Instance(), &platform::SettingChangeNotifier::SettingChange, this,
            &TFrameSettingsSystem::ApplicationEvents1SettingChange);

    Fill();
}

TFrameSettingsSystem::~TFrameSettingsSystem() {
    // Unregistering is skipped when the page never registered, when the application is
    // terminating, or when the skin controller is gone.
    if (skinClientRegistered_ && !platform::Application::Terminated() && SkinModule::Present()) {
        SkinModule::Unregister(ActionSkinForm);
    }
}

void TFrameSettingsSystem::BuildForm() {
    dxLayoutControl1 = new LayoutControl(this, QStringLiteral("dxLayoutControl1"));
    LayoutControl& layout = *dxLayoutControl1;
    LayoutGroup* root = layout.Root();
    // An item with an empty caption has its caption hidden, so the title, the buttons and the
    // format text take the full width.
    const auto item = [&layout](LayoutGroup* group, const QString& name, const QString& caption, QWidget* widget) {
        platform::LayoutItem* added = layout.AddItem(group, name, caption, widget);
        if (caption.isEmpty()) added->SetShowCaption(false);
        return added;
    };

    auto* title = new QLabel(QStringLiteral("System Information"));
    title->setObjectName(QStringLiteral("LabelTitle"));
    QFont titleFont(QStringLiteral("Segoe UI"));
    titleFont.setPointSize(12);
    title->setFont(titleFont);
    item(root, QStringLiteral("dxLayoutItemTitle"), {}, title);
    layout.AddSeparator(root, QStringLiteral("dxLayoutSeparatorItem1"));

    // Two columns side by side: the information groups on the left and the system dialog buttons
    // on the right.
    LayoutGroup* columns =
        layout.AddGroup(root, QStringLiteral("dxLayoutGroupColumns"), {}, LayoutDirection::Horizontal);
    columns->SetShowCaption(false);
    columns->SetShowBorder(false);
    groupMain_ = layout.AddGroup(columns, QStringLiteral("dxLayoutGroupMain"), QStringLiteral("Main"));
    groupMain_->SetShowCaption(false);
    groupMain_->SetShowBorder(false);
    LayoutGroup* dialogs =
        layout.AddGroup(columns, QStringLiteral("dxLayoutGroupSystemDialogs"), QStringLiteral("System Dialogs"));
    dialogs->SetAlignHorz(platform::LayoutAlign::Start);

    LayoutGroup* os =
        layout.AddGroup(groupMain_, QStringLiteral("dxLayoutGroupOperatingSystem"), QStringLiteral("Operating System"));
    dxFormattedLabelOSName = MarkupLabel(QStringLiteral("dxFormattedLabelOSName"));
    item(os, QStringLiteral("dxLayoutItemOSName"), QStringLiteral("Name:"), dxFormattedLabelOSName);
    dxFormattedLabelOSVersion = MarkupLabel(QStringLiteral("dxFormattedLabelOSVersion"));
    item(os, QStringLiteral("dxLayoutItemOSVersion"), QStringLiteral("Version:"), dxFormattedLabelOSVersion);
    for (FormattedLabel* label : {dxFormattedLabelOSName, dxFormattedLabelOSVersion}) {
        connect(label, &FormattedLabel::HyperlinkClick, this,
                &TFrameSettingsSystem::dxFormattedLabelOSVersionPropertiesHyperlinkClick);
    }
    LabelMeasurementSystem = ValueLabel(QStringLiteral("LabelMeasurementSystem"));
    item(os, QStringLiteral("dxLayoutItemMeasurementSystem"), QStringLiteral("Measurement system:"),
         LabelMeasurementSystem);

    groupHardware_ = layout.AddGroup(groupMain_, QStringLiteral("dxLayoutGroupHardware"), QStringLiteral("Hardware"));
    LabelProcessor = ValueLabel(QStringLiteral("LabelProcessor"));
    item(groupHardware_, QStringLiteral("dxLayoutItemProcessor"), QStringLiteral("Processor:"), LabelProcessor);
    LabelSystemType = ValueLabel(QStringLiteral("LabelSystemType"));
    item(groupHardware_, QStringLiteral("dxLayoutItemSystemType"), QStringLiteral("System type:"), LabelSystemType);
    LabelPenAndTouch = ValueLabel(QStringLiteral("LabelPenAndTouch"));
    item(groupHardware_, QStringLiteral("dxLayoutItemPenAndTouch"), QStringLiteral("Pen and Touch:"), LabelPenAndTouch);
    LabelSerialPorts = ValueLabel(QStringLiteral("LabelSerialPorts"));
    LabelSerialPorts->setText(QStringLiteral("Port detection in progress..."));
    item(groupHardware_, QStringLiteral("dxLayoutItemSerialPorts"), QStringLiteral("Serial ports:"), LabelSerialPorts);
    LabelMonitors = ValueLabel(QStringLiteral("LabelMonitors"));
    item(groupHardware_, QStringLiteral("dxLayoutItemMonitors"), QStringLiteral("Monitors:"), LabelMonitors);
    dxFormattedLabelMonitorResolution = MarkupLabel(QStringLiteral("dxFormattedLabelMonitorResolution"));
    item(groupHardware_, QStringLiteral("dxLayoutItemMonitorResolution"), QStringLiteral("Monitor resolution:"),
         dxFormattedLabelMonitorResolution);

    groupAppearance_ =
        layout.AddGroup(groupMain_, QStringLiteral("dxLayoutGroupAppearance"), QStringLiteral("Appearance"));
    LabelSkinned = ValueLabel(QStringLiteral("LabelSkinned"));
    item(groupAppearance_, QStringLiteral("dxLayoutItemSkinned"), QStringLiteral("Skinned:"), LabelSkinned);
    LabelSkin = ValueLabel(QStringLiteral("LabelSkin"));
    itemSkin_ = item(groupAppearance_, QStringLiteral("dxLayoutItemSkin"), QStringLiteral("Skin:"), LabelSkin);
    LabelPalette = ValueLabel(QStringLiteral("LabelPalette"));
    itemPalette_ =
        item(groupAppearance_, QStringLiteral("dxLayoutItemPalette"), QStringLiteral("Palette:"), LabelPalette);
    // This group holds the window information and the resolution buttons. It is hidden and
    // restored as a whole.
    groupExtra_ = layout.AddGroup(groupAppearance_, QStringLiteral("dxLayoutGroupWindow"), {});
    groupExtra_->SetShowCaption(false);
    groupExtra_->SetShowBorder(false);
    LayoutGroup* window = layout.AddGroup(groupExtra_, QStringLiteral("dxLayoutGroupWindowInfo"), {});
    window->SetShowCaption(false);
    window->SetShowBorder(false);
    LabelWorkArea = ValueLabel(QStringLiteral("LabelWorkArea"));
    item(window, QStringLiteral("dxLayoutItemWorkArea"), QStringLiteral("Work area:"), LabelWorkArea);
    LabelWindowSize = ValueLabel(QStringLiteral("LabelWindowSize"));
    item(window, QStringLiteral("dxLayoutItemWindowSize"), QStringLiteral("Window size:"), LabelWindowSize);
    dxFormattedLabelWindowPosition = MarkupLabel(QStringLiteral("dxFormattedLabelWindowPosition"));
    item(window, QStringLiteral("dxLayoutItemWindowPosition"), QStringLiteral("Window position:"),
         dxFormattedLabelWindowPosition);
    LayoutGroup* sizes = layout.AddGroup(groupExtra_, QStringLiteral("dxLayoutGroupAdjustWindowSize"),
                                         QStringLiteral("Adjust window size"), LayoutDirection::Horizontal);
    // The buttons run the actions of buttonsSystem_. Their object and item names are built from
    // each action's caption.
    for (platform::Action* action :
         {buttonsSystem_->ActionView512x384, buttonsSystem_->ActionView1024x768, buttonsSystem_->ActionView1280x1024,
          buttonsSystem_->ActionView1366x768, buttonsSystem_->ActionView1920x1080}) {
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("cxButton") + action->Caption());
        BindButtonToAction(*button, *action);
        item(sizes, QStringLiteral("dxLayoutItem") + action->Caption(), {}, button)
            ->SetAlignHorz(platform::LayoutAlign::Start);
        ButtonsWindowSize.append(button);
    }

    LayoutGroup* memory =
        layout.AddGroup(groupMain_, QStringLiteral("dxLayoutGroupPhysicalMemory"), QStringLiteral("Physical Memory"));
    LabelMemoryTotal = ValueLabel(QStringLiteral("LabelMemoryTotal"));
    item(memory, QStringLiteral("dxLayoutItemMemoryTotal"), QStringLiteral("Total:"), LabelMemoryTotal);
    LabelMemoryFree = ValueLabel(QStringLiteral("LabelMemoryFree"));
    item(memory, QStringLiteral("dxLayoutItemMemoryFree"), QStringLiteral("Free:"), LabelMemoryFree);
    cxProgressBarMemoryLoad = new QProgressBar;
    cxProgressBarMemoryLoad->setObjectName(QStringLiteral("cxProgressBarMemoryLoad"));
    cxProgressBarMemoryLoad->setRange(0, 100);
    item(memory, QStringLiteral("dxLayoutItemMemoryLoad"), QStringLiteral("Load:"), cxProgressBarMemoryLoad);

    // The caption's spelling is the system's own.
    LayoutGroup* identity =
        layout.AddGroup(groupMain_, QStringLiteral("dxLayoutGroupIdentification"), QStringLiteral("Indentification"));
    // Assigns the new label through the reference, so the page's member pointer is set.
    const auto identityItem = [&](QLabel*& label, const QString& name, const QString& caption) {
        label = ValueLabel(QStringLiteral("Label") + name);
        item(identity, QStringLiteral("dxLayoutItem") + name, caption, label);
    };
    identityItem(LabelComputerName, QStringLiteral("ComputerName"), QStringLiteral("Computer name:"));
    identityItem(LabelUserName, QStringLiteral("UserName"), QStringLiteral("User name:"));
    identityItem(LabelOwner, QStringLiteral("Owner"), QStringLiteral("Owner:"));
    identityItem(LabelCompany, QStringLiteral("Company"), QStringLiteral("Company:"));
    identityItem(LabelWorkgroup, QStringLiteral("Workgroup"), QStringLiteral("Workgroup:"));
    identityItem(LabelDomain, QStringLiteral("Domain"), QStringLiteral("Domain:"));
    identityItem(LabelIPAddress, QStringLiteral("IPAddress"), QStringLiteral("IP Address:"));

    groupFormatSettings_ =
        layout.AddGroup(groupMain_, QStringLiteral("dxLayoutGroupFormatSettings"), QStringLiteral("Format Settings"));
    dxFormattedLabelFormatSettings = MarkupLabel(QStringLiteral("dxFormattedLabelFormatSettings"));
    item(groupFormatSettings_, QStringLiteral("dxLayoutItemFormatSettings"), {}, dxFormattedLabelFormatSettings);
    cxMemoFormatSettings = new QPlainTextEdit;
    cxMemoFormatSettings->setObjectName(QStringLiteral("cxMemoFormatSettings"));
    cxMemoFormatSettings->setReadOnly(true);
    platform::LayoutItem* memo =
        item(groupFormatSettings_, QStringLiteral("dxLayoutItemMemoFormatSettings"), {}, cxMemoFormatSettings);

    // Each dialog button is 200 × 41 and bound to its action. It gets the action's MainMenu icon
    // only when the image index is not negative.
    const auto dialogButton = [&](QPushButton*& button, const QString& name, platform::Action* action) {
        button = new QPushButton;
        button->setObjectName(name);
        button->setFixedSize(200, 41);
        BindButtonToAction(*button, *action);
        if (action->ImageIndex() >= 0) button->setIcon(MenuImages().MainMenu.Icon(action->ImageIndex()));
        item(dialogs, QStringLiteral("dxLayoutItem") + name, {}, button);
    };
    dialogButton(cxButtonDateTime, QStringLiteral("cxButtonDateTime"), buttonsSystem_->ToolsCplDateTime);
    dialogButton(cxButtonDeviceManager, QStringLiteral("cxButtonDeviceManager"), buttonsSystem_->ToolsCplDeviceManager);
    // A split button: a click on the button itself runs the display settings action, and its arrow
    // opens a menu of five display actions.
    cxButtonDisplayProperties = new QToolButton;
    cxButtonDisplayProperties->setObjectName(QStringLiteral("cxButtonDisplayProperties"));
    cxButtonDisplayProperties->setText(QStringLiteral("Display Properties"));
    cxButtonDisplayProperties->setIcon(MenuImages().MainMenu.Icon(kDisplayPropertiesImage));
    cxButtonDisplayProperties->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cxButtonDisplayProperties->setPopupMode(QToolButton::MenuButtonPopup);
    cxButtonDisplayProperties->setFixedSize(200, 41);
    auto* menu = new QMenu(cxButtonDisplayProperties);
    menu->setObjectName(QStringLiteral("PopupMenuDisplayProperties"));
    for (platform::Action* action :
         {buttonsSystem_->ToolsCplThemes, buttonsSystem_->ToolsCplDesktop, buttonsSystem_->ToolsCplScreenSaver,
          buttonsSystem_->ToolsCplAppearance, buttonsSystem_->ToolsCplSettings}) {
        QAction* entry = menu->addAction(action->Caption());
        entry->setObjectName(action->Name());
        // With the action as the connection's context, an entry stops calling it once the action
        // is destroyed.
        connect(entry, &QAction::triggered, action, [action] { action->Execute(); });
    }
    cxButtonDisplayProperties->setMenu(menu);
    connect(cxButtonDisplayProperties, &QToolButton::clicked, this,
            &TFrameSettingsSystem::cxButtonDisplayPropertiesClick);
    item(dialogs, QStringLiteral("dxLayoutItemDisplayProperties"), {}, cxButtonDisplayProperties);
    dialogButton(cxButtonODBCAdmin, QStringLiteral("cxButtonODBCAdmin"), buttonsSystem_->ToolsCplODBCAdmin);
    dialogButton(cxButtonPrinters, QStringLiteral("cxButtonPrinters"), buttonsSystem_->ToolsCplPrinters);
    dialogButton(cxButtonRegionalSettings, QStringLiteral("cxButtonRegionalSettings"),
                 buttonsSystem_->ToolsCplRegionalSettings);

    // Built hidden: Ctrl+Alt+D shows them; the memo only carries the list.
    layout.HideElement(groupExtra_);
    layout.HideElement(groupFormatSettings_);
    layout.HideElement(memo);
    // The hides above are cleared from the undo history so they cannot be undone.
    layout.ClearUndoHistory();

    // The layout control fills the page without margins.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // The page is never smaller than its groups need: shown groups (Ctrl+Alt+D) or a larger font grow the
    // page at once, so the scroll area around it scrolls instead of squeezing them into the old size.
    box->setSizeConstraint(QLayout::SetMinimumSize);
    box->addWidget(dxLayoutControl1);
}

void TFrameSettingsSystem::FitToGroups() {
    // Groups that were out of the arrangement kept no sizes in the layouts above them: every layout measures
    // again now, and the page (never smaller than what its layout needs) grows before anything is painted.
    for (QLayout* box : findChildren<QLayout*>()) box->invalidate();
    // The page's own box layout is activated last, so that the page takes the size its layout now
    // requires.
    layout()->activate();
}

void TFrameSettingsSystem::SetShown(platform::LayoutElement* element, LayoutGroup* group, int index, bool shown) {
    // Nothing happens when the element is already in the requested state, so a repeated call
    // leaves the undo history alone.
    if (shown == !element->Hidden()) return;
    if (shown) {
        // The index is clamped to the group's size. For example, index 2 in a group with one
        // element restores the element at 1.
        dxLayoutControl1->RestoreElement(element, group, std::min(index, group->Count()));
    } else {
        dxLayoutControl1->HideElement(element);
    }
    // Each show or hide is dropped from the undo history, as in BuildForm.
    dxLayoutControl1->ClearUndoHistory();
}

void TFrameSettingsSystem::Fill() {
    // All filling happens inside one update, which EndUpdate below closes.
    dxLayoutControl1->BeginUpdate();
    HideNewGroupBorders(*dxLayoutControl1);
    const platform::ComputerInfo& info = DMSystem->JvComputerInfoEx1;
    // The OS name and version are wrapped as links; clicking either one opens the About dialog.
    dxFormattedLabelOSName->SetCaption(QStringLiteral("[URL]%1[/URL]").arg(info.OperatingSystemName()));
    dxFormattedLabelOSVersion->SetCaption(QStringLiteral("[URL]%1[/URL]").arg(info.OperatingSystemVersion()));
    LabelMeasurementSystem->setText(DMSystem->GetDefaultMeasurementSystemName());
    LabelProcessor->setText(info.ProcessorName());
    LabelSystemType->setText((info.Is64Bit() ? QStringLiteral("64-bit") : QStringLiteral("32-bit")) +
                             QStringLiteral(" Operating System"));
    // Any reported touch point counts as pen and touch support.
    LabelPenAndTouch->setText(GetMaximumTouches() > 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
    UpdateMonitorInfo();
    // The total is read only here; the timer refreshes only the free memory and the load.
    UpdateMemory(true);
    LabelComputerName->setText(info.ComputerName());
    LabelUserName->setText(info.UserName());
    LabelOwner->setText(info.RegisteredOwner());
    LabelCompany->setText(info.RegisteredOrganisation());
    LabelWorkgroup->setText(info.Workgroup());
    LabelDomain->setText(info.DomainName());
    LabelIPAddress->setText(info.IPAddress());
    // The skin labels are filled before the page registers as a skin client.
    ActionSkinForm->Execute();
    BuildFormatSettings();
    if (SkinModule::Present()) {
        SkinModule::Register(ActionSkinForm);
        skinClientRegistered_ = true;
    }
    dxLayoutControl1->EndUpdate();
    // Screen signals are connected only after the first fill, which already showed the monitors
    // once.
    WatchScreens();
}

void TFrameSettingsSystem::WatchScreens() {
    // The display changes that Windows announces by broadcast reach Qt as screen signals.
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &TFrameSettingsSystem::UpdateMonitorInfo);
        connect(screen, &QScreen::availableGeometryChanged, this, &TFrameSettingsSystem::UpdateMonitorInfo);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &TFrameSettingsSystem::UpdateMonitorInfo);
    };
    // Screens present now are watched here, and screens added later are watched in the handler
    // below.
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    // watch is captured by value, so it outlives this method.
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        UpdateMonitorInfo();
    });
    // A removed screen is still listed while the signal runs.
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] {
        // Queuing the update lets the removed screen leave the list before the monitors are
        // counted.
        QMetaObject::invokeMethod(this, &TFrameSettingsSystem::UpdateMonitorInfo, Qt::QueuedConnection);
    });
}

// UpdateMonitorInfo fills the work area from the primary screen and the monitor count and
// resolutions from the whole screen list.
void TFrameSettingsSystem::UpdateMonitorInfo() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Without a primary screen, the work area keeps its previous text.
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect work = primary->availableGeometry();
        const qreal ratio = primary->devicePixelRatio();
        // Like MonitorResolutionText, it reports device pixels: at a ratio of 1.25, a logical 1536
        // × 824 reads as 1920 × 1030.
        LabelWorkArea->setText(
            QStringLiteral("%1 x %2").arg(qRound(work.width() * ratio)).arg(qRound(work.height() * ratio)));
    }
    LabelMonitors->setText(QString::number(screens.size()));
    dxFormattedLabelMonitorResolution->SetCaption(MonitorResolutionText(screens));
}

// UpdateMemory reads the memory status once and updates the labels and the load bar from that
// single reading.
void TFrameSettingsSystem::UpdateMemory(bool withTotal) {
    const platform::MemoryStatus memory = DMSystem->JvComputerInfoEx1.Memory();
    if (withTotal) LabelMemoryTotal->setText(MegabytesText(memory.TotalPhysical));
    LabelMemoryFree->setText(MegabytesText(memory.FreePhysical));
    // The load bar follows the memory status's load, not a value derived from the free and total
    // amounts.
    ShowLoad(*cxProgressBarMemoryLoad, memory.MemoryLoad);
}

void TFrameSettingsSystem::BuildFormatSettings() {
    // The list uses the default locale and this process's command line.
    QStringList lines;
    ListFormatSettings(lines, QLocale(), CommandLine());
    cxMemoFormatSettings->setPlainText(lines.join(u'\n'));
    // The label shows the same lines as the memo, with the bracket markup rendered.
    dxFormattedLabelFormatSettings->SetCaption(cxMemoFormatSettings->toPlainText());
}

void TFrameSettingsSystem::Timer1Timer() {
    UpdateMemory(false);
}

void TFrameSettingsSystem::Timer2Timer() {
    // While the hardware group is hidden, the timer stays on and tries again at its next tick.
    if (groupHardware_->Hidden()) return;
    // The timer is turned off before detection starts, so detection runs once.
    Timer2.SetEnabled(false);
    DMAlertWindowHelpers().ShowAlertMessage(QString(), QStringLiteral("Detecting serial ports"), 1,
                                            AlertChannel::AlertWindow);
    const QString ports = SerialPortListText(PortsInUse::Include);
    // Ports that are in use are included in the list.
    LabelSerialPorts->setText(ports.isEmpty() ? QStringLiteral("No serial ports were detected") : ports);
}

void TFrameSettingsSystem::ActionSkinFormExecute() {
    // When skins are off, both names are cleared and their items hidden.
    const bool skinned = SkinModule::UseSkins();
    LabelSkinned->setText(skinned ? QStringLiteral("Yes") : QStringLiteral("No"));
    LabelSkin->setText(skinned ? SkinModule::SkinName() : QString());
    LabelPalette->setText(skinned ? SkinModule::PaletteName() : QString());
    dxLayoutControl1->BeginUpdate();
    // Indices 1 and 2 place the skin and palette items right after the Skinned item when they are
    // restored.
    SetShown(itemSkin_, groupAppearance_, 1, skinned);
    SetShown(itemPalette_, groupAppearance_, 2, skinned);
    dxLayoutControl1->EndUpdate();
}

void TFrameSettingsSystem::ActionViewResolutionButtonsExecute() {
    // This is the checked state the action holds as its handler runs.
    const bool shown = ActionViewResolutionButtons->Checked();
    dxLayoutControl1->BeginUpdate();
    // Both groups are restored at the end of their parent groups.
    SetShown(groupExtra_, groupAppearance_, groupAppearance_->Count(), shown);
    SetShown(groupFormatSettings_, groupMain_, groupMain_->Count(), shown);
    dxLayoutControl1->EndUpdate();
    // FitToGroups runs after EndUpdate, so the page is measured with the groups already in place.
    FitToGroups();
    if (shown) {
        // The window size and position texts are filled as soon as they become visible.
        FrameResize();
        ActionUpdateWindowPos->Execute();
    }
}

void TFrameSettingsSystem::FrameResize() {
    // Without a main form, the size text keeps its previous value.
    QWidget* main = platform::MainForm();
    if (main == nullptr) return;
    const QRect outer = main->frameGeometry();
    // The outer frame size comes first and the client size second. A 1024 × 768 client inside a
    // 1040 × 807 frame reads "1040 x 807, 1024 x 768".
    LabelWindowSize->setText(QStringLiteral("%1 x %2, %3 x %4")
                                 .arg(outer.width())
                                 .arg(outer.height())
                                 .arg(main->width())
                                 .arg(main->height()));
}

void TFrameSettingsSystem::ActionUpdateWindowPosExecute() {
    // The page's form: the main window once the page is placed in it.
    QWidget* form = window();
    // A form that is not yet on a screen leaves the text as it was.
    QScreen* screen = form->screen();
    if (screen == nullptr) return;
    // Monitors are numbered from 1 in the order of QGuiApplication::screens().
    const int number = static_cast<int>(QGuiApplication::screens().indexOf(screen));
    const QRect outer = form->frameGeometry();
    // The border is half the width difference: a frame 1040 wide around a 1024 client gives 8.
    const int border = (outer.width() - form->width()) / 2;
    // Right and bottom as Windows counts them: one past the last pixel.
    dxFormattedLabelWindowPosition->SetCaption(
        QStringLiteral("[B]Monitor %1:[/B]\nName: %2\nTop: %3, Left: %4, Right: %5, Bottom: %6\nBorder: %7")
            .arg(number + 1)
            .arg(screen->name())
            .arg(outer.top())
            .arg(outer.left())
            .arg(outer.left() + outer.width())
            .arg(outer.top() + outer.height())
            .arg(border));
}

void TFrameSettingsSystem::cxButtonDisplayPropertiesClick() {
    // The split button's main part opens the display settings, the same action as the last entry
    // of its menu.
    buttonsSystem_->ToolsCplSettings->Execute();
}

void TFrameSettingsSystem::ApplicationEvents1SettingChange(int flag, const QString& section) {
    // A change with flag 0 in the "intl" section is a regional settings change. It refreshes the
    // measurement system and rebuilds the format list.
    if (flag == 0 && section == QLatin1String("intl")) {
        LabelMeasurementSystem->setText(DMSystem->GetDefaultMeasurementSystemName());
        BuildFormatSettings();
    } else if (flag == kFlagLogicalDpi || flag == kFlagWorkArea) {
        // DPI and work-area changes refresh only the monitor texts.
        UpdateMonitorInfo();
    }
}

void TFrameSettingsSystem::dxFormattedLabelOSVersionPropertiesHyperlinkClick(const QString&) {
    // The clicked link's text is ignored; both OS labels open the same About dialog.
    DMSystem->ToolsShellAbout->Execute();
}

void TFrameSettingsSystem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize refreshes both the size and the position texts.
    FrameResize();
    ActionUpdateWindowPos->Execute();
}

void TFrameSettingsSystem::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A move changes only the position, so only that text is refreshed.
    ActionUpdateWindowPos->Execute();
}

void TFrameSettingsSystem::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The position text is filled each time the page is shown, since the window may have moved
    // while the page was hidden.
    ActionUpdateWindowPos->Execute();
}

}  // namespace kestrelon
