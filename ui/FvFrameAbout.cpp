/*
 * Builds the About page as one layout of labels, link labels and credit images, then fills it from
 * a version block and the program's settings, and opens its links in the desktop's browser. The
 * constructor reads the link addresses with ReadAboutLinks and hands them to BuildForm. Fill then
 * writes the version texts into the labels that BuildForm created, so Fill must run after
 * BuildForm. The product label's bold font follows the frame's font and each screen's geometry and
 * density through UpdateProductFont. An address passes WebAddress twice: when it is read, so that
 * only http and https addresses become links, and again when a link is clicked, before it reaches
 * xdg-open.
 */
#include "ui/FvFrameAbout.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <QtGlobal>

#include "platform/core/Action.h"
#include "platform/core/IniFile.h"
#include "platform/core/Launcher.h"
#include "platform/widgets/DeferredIcon.h"
#include "platform/widgets/FormattedLabel.h"
#include "platform/widgets/LayoutControl.h"
#include "services/DMSystem.h"
#include "services/FvDMAppSettings.h"
#include "services/InstallationSettings.h"
#include "services/LayoutControlHelpers.h"
#include "ui/FvFrameSettingsScaleAPHelp.h"

// The program's icon is compiled into this library; a static library registers its resources on request.
static void InitProgramIconResource() {
    // The macro takes the resource collection's name, not a string, and expands to a call of the
    // registration function generated for that collection.
    Q_INIT_RESOURCE(FvFrameAbout);
}

namespace kestrelon {

// Registration happens inside the lambda, so it takes place when the lambda first runs, not when
// ProgramIcon is called.
QIcon ProgramIcon() {
    // Drawing the picture maps in the SVG icon engine and its library: a start on a desktop that asks for no
    // window icon (or asks later) does not wait for that.
    return platform::DeferredIcon([] {
        // A function-local static, so the registration runs once per process however many icons
        // are built; the comma expression gives the static a value to hold.
        static const bool registered = (InitProgramIconResource(), true);
        (void)registered;
        // This path names the icon in the resources registered just above, which is why it is
        // built only after the registration.
        return QIcon(QStringLiteral(":/icons/kestrelon.svg"));
    });
}

using platform::FormattedLabel;
using platform::LayoutControl;
using platform::LayoutDirection;
using platform::LayoutGroup;

namespace {

// A credit badge: the name on a coloured plate, for libraries whose logo the system does not ship.
QPixmap Badge(const QString& text, const QColor& colour) {
    // A fixed 112 by 40 pixel plate, the same height QtLogo scales the Qt logo to, so the credit
    // row keeps one height.
    QPixmap pixmap(112, 40);
    // Filled transparent first because a new QPixmap's contents are undefined, and the rounded
    // plate leaves the corners unpainted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    // The plate is inset by one pixel on each side so its antialiased edge is not cut off at the
    // pixmap's border; the corner radius is 6 pixels.
    painter.drawRoundedRect(pixmap.rect().adjusted(1, 1, -1, -1), 6, 6);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    // A pixel size rather than a point size, so the text fits the fixed pixmap whatever the
    // screen's density.
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The text is centred on the whole pixmap on one line; a name wider than 112 pixels is
    // clipped, not wrapped.
    painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
    return pixmap;
}

// Qt's own logo, when QtWidgets carries it in its resources, scaled to 40 pixels high; when it
// does not, the pixmap is null and a drawn badge is used instead.
QPixmap QtLogo() {
    const QPixmap logo(QStringLiteral(":/qt-project.org/qmessagebox/images/qtlogo-64.png"));
    return logo.isNull() ? Badge(QStringLiteral("Qt"), QColor(0x41, 0xcd, 0x52))
                         : logo.scaledToHeight(40, Qt::SmoothTransformation);
}

// Chosen at compile time. Clang is tested first because Clang also defines __GNUC__, and the GCC
// branch would otherwise describe a Clang build. Only major and minor are used: major 13 and minor
// 2 give "GCC 13.2".
QString CompilerText() {
#if defined(__clang__)
    return QStringLiteral("Clang %1.%2").arg(__clang_major__).arg(__clang_minor__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC %1.%2").arg(__GNUC__).arg(__GNUC_MINOR__);
#else
    return QStringLiteral("C++");
#endif
}

// "[URL=address]text[/URL]", or the bare text without an address.
QString Link(const QString& address, const QString& text) {
    // Example: address A and text T give [URL=A]T[/URL], while an empty address gives just T.
    return address.isEmpty() ? text : QStringLiteral("[URL=%1]%2[/URL]").arg(address, text);
}

// The label is the connection's context, so the connection ends with the label. OpenLink is
// static, so every link label sends its clicks to one handler that needs no frame.
FormattedLabel* LinkLabel(const QString& name, const QString& caption) {
    auto* label = new FormattedLabel(caption);
    label->setObjectName(name);
    QObject::connect(label, &FormattedLabel::HyperlinkClick, label, &TFrameAbout::OpenLink);
    return label;
}

// Word-wrapped, so a long notice takes more lines instead of widening the page; the italic is
// applied to the label's own font, so the style's family and size stay.
QLabel* Note(const QString& name, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setItalic(true);
    label->setFont(font);
    return label;
}

// The application icon image: a click shows the system's About box.
class ClickableImage : public QLabel {
public:
    // Keeps the frame by reference, and a click calls straight into it.
    explicit ClickableImage(TFrameAbout& frame) : frame_(frame) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release, and only while the pointer is still inside the image, so pressing and
        // then dragging off cancels, as with a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            frame_.ImageAppIconClick();
        }
    }

private:
    TFrameAbout& frame_;
};

}  // namespace

// Both labels are children of this widget and go with it. The name and the hint are set on the
// whole widget, so the tooltip shows over the image and over the caption.
TCreditImage::TCreditImage(const QString& name, const QPixmap& image, const QString& hint, QWidget* parent)
    : QWidget(parent), image_(new QLabel(this)), caption_(new QLabel(this)) {
    setObjectName(name);
    setToolTip(hint);
    image_->setPixmap(image);
    image_->setAlignment(Qt::AlignCenter);
    caption_->setAlignment(Qt::AlignCenter);
    auto* box = new QVBoxLayout(this);
    // No margins and a two-pixel gap, so image and caption sit in the layout item as one unit.
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    box->addWidget(image_);
    box->addWidget(caption_);
}

QString TCreditImage::Caption() const {
    return caption_->text();
}
void TCreditImage::SetCaption(const QString& caption) {
    caption_->setText(caption);
}
bool TCreditImage::CaptionVisible() const {
    // Uses isHidden rather than isVisible, so this reports the caption's own setting even while
    // the page is not on screen.
    return !caption_->isHidden();
}
void TCreditImage::SetCaptionVisible(bool visible) {
    caption_->setVisible(visible);
}

namespace {

// A whole http or https address; QUrl gives the scheme in lower case, whatever case it was written in.
QUrl WebAddress(const QString& address) {
    // StrictMode rejects an address that QUrl would otherwise repair, so the address that passes
    // is the one written. The host test rejects forms that have a scheme but no host.
    const QUrl url(address, QUrl::StrictMode);
    const bool web = url.isValid() && !url.host().isEmpty() &&
                     (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    // A rejected address comes back as an empty QUrl, which callers test with isEmpty.
    return web ? url : QUrl();
}

}  // namespace

AboutLinks ReadAboutLinks(const QString& fileName) {
    if (fileName.isEmpty()) return {};
    const platform::IniFile ini(fileName);
    // The address goes into the label's markup: brackets would end the link early.
    const auto read = [&ini](const char* key) {
        // Trimmed before the check, so surrounding spaces neither fail it nor go into the markup;
        // an empty value fails WebAddress and stays empty.
        const QString address = ini.ReadString(QStringLiteral("About"), QString::fromLatin1(key)).trimmed();
        // What is kept is the trimmed text as written, not QUrl's form of it; OpenLink checks it
        // again when a link is clicked.
        return !WebAddress(address).isEmpty() && !address.contains('[') && !address.contains(']') ? address : QString();
    };
    // The braces fill AboutLinks in its field order (Update, OnlineDocs, SupportForum, HomePage,
    // ProductPage, TangoIcons, AdwaitaIcons), so each key must stay in its field's position.
    return AboutLinks{read("Update"),      read("OnlineDocs"), read("SupportForum"), read("HomePage"),
                      read("ProductPage"), read("TangoIcons"), read("AdwaitaIcons")};
}

// Delegates with the block that LoadVersionInfo returns, so both constructors share one body.
TFrameAbout::TFrameAbout(QWidget* owner) : TFrameAbout(owner, LoadVersionInfo()) {}

TFrameAbout::TFrameAbout(QWidget* owner, std::unique_ptr<VersionInfo> versionInfo)
    : QWidget(owner), versionInfo_(std::move(versionInfo)) {
    setObjectName(QStringLiteral("FrameAbout"));
    setProperty("HelpContext", HelpContext);
    ActionList1 = new platform::ActionList(QStringLiteral("ActionList1"), this);
    AddPageHelpAction(*ActionList1, *this);
    // BuildForm must come before Fill, because Fill writes into the labels that BuildForm creates.
    BuildForm(ReadAboutLinks(FindInstallationSettingsFile()));
    Fill();
    // The display-change notice of Windows: a screen's resolution or density changed.
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &TFrameAbout::UpdateProductFont);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &TFrameAbout::UpdateProductFont);
    };
    // Screens present now are watched here and later ones through screenAdded; a removed screen
    // needs nothing, since a connection ends when its sender QScreen is destroyed.
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    // The watch lambda is copied into the connection together with its captured this; the frame is
    // the context, so the connection ends with the frame.
    connect(qApp, &QGuiApplication::screenAdded, this, watch);
}

void TFrameAbout::BuildForm(const AboutLinks& links) {
    dxLayoutControl1 = new LayoutControl(this, QStringLiteral("dxLayoutControl1"));
    LayoutControl& layout = *dxLayoutControl1;
    LayoutGroup* root = layout.Root();
    // Each item and group hides its layout caption, and groups also hide their border, because the
    // page's texts are in the widgets themselves.
    const auto item = [&layout](LayoutGroup* group, const QString& name, QWidget* widget) {
        platform::LayoutItem* added = layout.AddItem(group, name, {}, widget);
        added->SetShowCaption(false);
        return added;
    };
    const auto group = [&layout](LayoutGroup* parent, const QString& name, LayoutDirection direction) {
        LayoutGroup* added = layout.AddGroup(parent, name, {}, direction);
        added->SetShowCaption(false);
        added->SetShowBorder(false);
        return added;
    };

    LabelTitle = new QLabel(QStringLiteral("About"));
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    QFont titleFont(QStringLiteral("Segoe UI"));
    titleFont.setPixelSize(16);
    LabelTitle->setFont(titleFont);
    item(root, QStringLiteral("dxLayoutItemTitle"), LabelTitle);
    layout.AddSeparator(root, QStringLiteral("dxLayoutSeparatorItem1"));

    // A horizontal row with the 64-pixel icon on the left and the product texts stacked to its
    // right.
    LayoutGroup* product = group(root, QStringLiteral("dxLayoutGroupProduct"), LayoutDirection::Horizontal);
    ImageAppIcon = new ClickableImage(*this);
    ImageAppIcon->setObjectName(QStringLiteral("ImageAppIcon"));
    // Fixed at 64 by 64, the size at which Fill draws the program icon.
    ImageAppIcon->setFixedSize(64, 64);
    ImageAppIcon->setCursor(Qt::PointingHandCursor);
    ImageAppIcon->setToolTip(QStringLiteral("About Windows..."));
    item(product, QStringLiteral("dxLayoutItemAppIcon"), ImageAppIcon)->SetAlignHorz(platform::LayoutAlign::Start);
    LayoutGroup* texts = group(product, QStringLiteral("dxLayoutGroupProductTexts"), LayoutDirection::Vertical);
    LabelProductName = new QLabel;
    LabelProductName->setObjectName(QStringLiteral("LabelProductName"));
    item(texts, QStringLiteral("dxLayoutItemProductName"), LabelProductName);
    LayoutGroup* notes = group(texts, QStringLiteral("dxLayoutGroupCopyright"), LayoutDirection::Horizontal);
    LabelLegalCopyright = new QLabel;
    LabelLegalCopyright->setObjectName(QStringLiteral("LabelLegalCopyright"));
    item(notes, QStringLiteral("dxLayoutItemLegalCopyright"), LabelLegalCopyright)
        ->SetAlignHorz(platform::LayoutAlign::Start);
    LabelComments = new QLabel;
    LabelComments->setObjectName(QStringLiteral("LabelComments"));
    item(notes, QStringLiteral("dxLayoutItemComments"), LabelComments);
    LabelFileVersion = new QLabel;
    LabelFileVersion->setObjectName(QStringLiteral("LabelFileVersion"));
    item(texts, QStringLiteral("dxLayoutItemFileVersion"), LabelFileVersion);

    // One standard style icon is taken once and drawn at 16 by 16 as the glyph of every link row.
    const QIcon web = style()->standardIcon(QStyle::SP_DriveNetIcon);
    LayoutGroup* updates = group(root, QStringLiteral("dxLayoutGroupLinks"), LayoutDirection::Vertical);
    // Returns the row group together with the label, because some rows are later hidden by their
    // group's name.
    const auto linkWithGlyph = [&](const QString& name, const QString& itemName, const QString& caption) {
        LayoutGroup* row = group(updates, itemName + QStringLiteral("Group"), LayoutDirection::Horizontal);
        auto* glyph = new QLabel;
        glyph->setPixmap(web.pixmap(16, 16));
        item(row, itemName + QStringLiteral("Glyph"), glyph)->SetAlignHorz(platform::LayoutAlign::Start);
        FormattedLabel* label = LinkLabel(name, caption);
        item(row, itemName, label);
        return std::pair{row, label};
    };
    dxFormattedLabelURLUpdate =
        linkWithGlyph(QStringLiteral("dxFormattedLabelURLUpdate"), QStringLiteral("dxLayoutItemURLUpdate"),
                      Link(links.Update, QStringLiteral("Get the latest update")))
            .second;
    // The docs and forum rows are kept because the loop below hides both of them; the update row
    // stays shown, so only its label was kept.
    const auto [docsRow, docs] =
        linkWithGlyph(QStringLiteral("dxFormattedLabelURLOnlineDocs"), QStringLiteral("dxLayoutItemURLOnlineDocs"),
                      Link(links.OnlineDocs, QStringLiteral("Online documentation")));
    dxFormattedLabelURLOnlineDocs = docs;
    const auto [forumRow, forum] =
        linkWithGlyph(QStringLiteral("dxFormattedLabelURLSupportForum"), QStringLiteral("dxLayoutItemURLSupportForum"),
                      Link(links.SupportForum, QStringLiteral("Support forum")));
    dxFormattedLabelURLSupportForum = forum;
    // The home page and product page links have no glyph row; their labels go straight into the
    // links group.
    dxFormattedLabelURLHomePage = LinkLabel(QStringLiteral("dxFormattedLabelURLHomePage"),
                                            Link(links.HomePage, QStringLiteral("Ferrovane web site")));
    item(updates, QStringLiteral("dxLayoutItemURLHomePage"), dxFormattedLabelURLHomePage);
    dxFormattedLabelURLProductPage = LinkLabel(QStringLiteral("dxFormattedLabelURLProductPage"),
                                               Link(links.ProductPage, QStringLiteral("Kestrelon product page")));
    item(updates, QStringLiteral("dxLayoutItemURLProductPage"), dxFormattedLabelURLProductPage);

    LayoutGroup* images = group(root, QStringLiteral("dxLayoutGroupImages"), LayoutDirection::Horizontal);
    // Each item is named as the image's name plus "Item", which is the name the hiding loop below
    // looks up.
    const auto credit = [&](const QString& name, const QPixmap& pixmap, const QString& hint) {
        auto* image = new TCreditImage(name, pixmap, hint);
        item(images, name + QStringLiteral("Item"), image)->SetAlignHorz(platform::LayoutAlign::Start);
        return image;
    };
    // The badge already shows the compiler's name and version, so the caption below it is hidden.
    dxLayoutImageDevelopmentTool =
        credit(QStringLiteral("dxLayoutImageDevelopmentTool"), Badge(CompilerText(), QColor(0x5a, 0x5a, 0x5a)),
               QStringLiteral("Built with %1").arg(CompilerText()));
    dxLayoutImageDevelopmentTool->SetCaptionVisible(false);
    // The caption is left empty here; Fill sets it to the Qt version the program was compiled
    // against.
    dxLayoutImageDevExpress = credit(QStringLiteral("dxLayoutImageDevExpress"), QtLogo(), QStringLiteral("Qt"));
    dxLayoutImageSQLite =
        credit(QStringLiteral("dxLayoutImageSQLite"), Badge(QStringLiteral("SQLite"), QColor(0x00, 0x3b, 0x57)),
               QStringLiteral("Powered By SQLite"));
    // This caption matches the hint for now; Fill replaces it with the database version read from
    // the settings.
    dxLayoutImageSQLite->SetCaption(QStringLiteral("Powered By SQLite"));
    dxLayoutImagePostgreSQL =
        credit(QStringLiteral("dxLayoutImagePostgreSQL"), Badge(QStringLiteral("PostgreSQL"), QColor(0x33, 0x67, 0x91)),
               QStringLiteral("PostgreSQL"));
    dxLayoutImageMariaDB =
        credit(QStringLiteral("dxLayoutImageMariaDB"), Badge(QStringLiteral("MariaDB"), QColor(0x00, 0x32, 0x45)),
               QStringLiteral("MariaDB"));
    dxLayoutImageSQLAnywhere =
        credit(QStringLiteral("dxLayoutImageSQLAnywhere"),
               Badge(QStringLiteral("SQL Anywhere"), QColor(0x00, 0x70, 0xb2)), QStringLiteral("SAP SQL Anywhere"));

    // Each %1 and %2 becomes a link, or just the name when its address is empty.
    dxFormattedLabelIconCredits = LinkLabel(QStringLiteral("dxFormattedLabelIconCredits"),
                                            QStringLiteral("Icons from the %1 and the %2 icon themes.")
                                                .arg(Link(links.TangoIcons, QStringLiteral("Tango Desktop Project")),
                                                     Link(links.AdwaitaIcons, QStringLiteral("GNOME Adwaita"))));
    item(root, QStringLiteral("dxLayoutItemIconCredits"), dxFormattedLabelIconCredits);

    LayoutGroup* trademarks = group(root, QStringLiteral("dxLayoutGroupTrademarks"), LayoutDirection::Vertical);
    // The trademark notes are word-wrapped italic labels; the loop below hides every one except
    // this first note.
    LabelTrademarkOS = Note(QStringLiteral("LabelTrademarkOS"),
                            QStringLiteral("Linux\u00ae is the registered trademark of Linus Torvalds in the U.S. and "
                                           "other countries."));
    item(trademarks, QStringLiteral("dxLayoutItemTrademarkOS"), LabelTrademarkOS);
    LabelTrademarkSQLAnywhere =
        Note(QStringLiteral("LabelTrademarkSQLAnywhere"),
             QStringLiteral("SAP and SQL Anywhere are trademarks or registered trademarks of SAP SE in Germany and "
                            "other countries."));
    item(trademarks, QStringLiteral("dxLayoutItemTrademarkSQLAnywhere"), LabelTrademarkSQLAnywhere);
    LabelTrademarkPostgreSQL =
        Note(QStringLiteral("LabelTrademarkPostgreSQL"),
             QStringLiteral("PostgreSQL is a registered trademark of the PostgreSQL Community Association of Canada."));
    item(trademarks, QStringLiteral("dxLayoutItemTrademarkPostgreSQL"), LabelTrademarkPostgreSQL);
    LabelTrademarkMySQL = Note(QStringLiteral("LabelTrademarkMySQL"),
                               QStringLiteral("MySQL is a registered trademark of Oracle and/or its affiliates."));
    item(trademarks, QStringLiteral("dxLayoutItemTrademarkMySQL"), LabelTrademarkMySQL);
    LabelTrademarkMariaDB = Note(QStringLiteral("LabelTrademarkMariaDB"),
                                 QStringLiteral("MariaDB is a registered trademark of MariaDB Corporation Ab."));
    item(trademarks, QStringLiteral("dxLayoutItemTrademarkMariaDB"), LabelTrademarkMariaDB);

    // Built hidden: they stay in the control's list of hidden items.
    layout.BeginUpdate();
    // Nine elements: the docs and forum rows, three database credit items and four trademark
    // notes.
    for (const QString& name :
         {docsRow->Name(), forumRow->Name(), QStringLiteral("dxLayoutImagePostgreSQLItem"),
          QStringLiteral("dxLayoutImageMariaDBItem"), QStringLiteral("dxLayoutImageSQLAnywhereItem"),
          QStringLiteral("dxLayoutItemTrademarkSQLAnywhere"), QStringLiteral("dxLayoutItemTrademarkPostgreSQL"),
          QStringLiteral("dxLayoutItemTrademarkMySQL"), QStringLiteral("dxLayoutItemTrademarkMariaDB")}) {
        layout.HideElement(layout.Find(name));
    }
    layout.EndUpdate();

    // No margins, so the layout control fills the frame edge to edge.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(dxLayoutControl1);
}

void TFrameAbout::Fill() {
    HideNewGroupBorders(*dxLayoutControl1);
    const VersionInfo* block = versionInfo_.get();
    // Drawn at 64 by 64 to match the image's fixed size.
    ImageAppIcon->setPixmap(ProgramIcon().pixmap(64, 64));
    // Example: a product name N and product version 2.1 give "N 2.1"; the text is also kept for
    // ProductText.
    productText_ = GetVersionInfoValue(block, QStringLiteral("ProductName")) + QStringLiteral(" ") +
                   GetVersionInfoValue(block, QStringLiteral("ProductVersion"));
    LabelProductName->setText(productText_);
    // Sets the bold font once now; later updates come from font change and screen events.
    UpdateProductFont();
    LabelLegalCopyright->setText(GetVersionInfoValue(block, QStringLiteral("LegalCopyright")));
    LabelComments->setText(GetVersionInfoValue(block, QStringLiteral("Comments")));
    LabelFileVersion->setText(QStringLiteral("Build ") + GetVersionInfoValue(block, QStringLiteral("FileVersion")));
    // The Qt version as three numbers joined by dots, fixed when this code is compiled.
    dxLayoutImageDevExpress->SetCaption(
        QStringLiteral("%1.%2.%3").arg(QT_VERSION_MAJOR).arg(QT_VERSION_MINOR).arg(QT_VERSION_PATCH));
    TDMAppSettings settings;
    dxLayoutImageSQLite->SetCaption(settings.GetDatabaseVersion());
}

void TFrameAbout::UpdateProductFont() {
    // Reads the frame's font, not the label's, so the label's own bold font never feeds back into
    // its size.
    const int size = font().pointSize();
    QFont bold = font();
    bold.setBold(true);
    // Integer halving: a 10-point frame font gives 10 + 5 = 15 points, and a 9-point one gives 9 +
    // 4 = 13.
    bold.setPointSize(size + size / 2);
    LabelProductName->setFont(bold);
}

void TFrameAbout::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The base handler runs first. FontChange arrives when the frame's font changes, including a
    // font it inherits from its parent.
    if (event->type() == QEvent::FontChange) UpdateProductFont();
}

void TFrameAbout::ImageAppIconClick() {
    GetDMSystem().ToolsShellAbout->Execute();
}

// Static, so the label connections in LinkLabel need no frame instance.
void TFrameAbout::OpenLink(const QString& address) {
    // Only web addresses: a link never starts a program or opens a local file.
    const QUrl url = WebAddress(address.trimmed());
    if (url.isEmpty()) return;
    // Passes QUrl's string of the checked address as a single argument, not the raw text.
    platform::StartDetached(QStringLiteral("xdg-open"), {url.toString()});
}

}  // namespace kestrelon
