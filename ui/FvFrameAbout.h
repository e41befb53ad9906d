// The About page: who the program is (name, version, copyright, build), where to get updates, and the
// credits of the libraries it is built on.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <memory>

#include "services/VerHelpers.h"

namespace kestrelon {

namespace platform {
class ActionList;
class FormattedLabel;
class LayoutControl;
}  // namespace platform

// The program's own icon (app/kestrelon.svg): the windows' icon and the About page's image.
QIcon ProgramIcon();

// A credit image with its caption below it.
class TCreditImage : public QWidget {
    Q_OBJECT

public:
    TCreditImage(const QString& name, const QPixmap& image, const QString& hint, QWidget* parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString& caption);
    bool CaptionVisible() const;
    void SetCaptionVisible(bool visible);

private:
    QLabel* image_;
    QLabel* caption_;
};

// The addresses behind the page's links; empty where there is none, which shows the text without a link.
struct AboutLinks {
    QString Update;
    QString OnlineDocs;
    QString SupportForum;
    QString HomePage;
    QString ProductPage;
    QString TangoIcons;
    QString AdwaitaIcons;
};

// The addresses of section "About" of the installation's settings file (keys "Update", "OnlineDocs",
// "SupportForum", "HomePage", "ProductPage", "TangoIcons", "AdwaitaIcons"). Only whole http and https
// addresses (the scheme in any case) are taken; anything else counts as no address. No file name: none at all.
AboutLinks ReadAboutLinks(const QString& fileName);

class TFrameAbout : public QWidget {
    Q_OBJECT

public:
    static constexpr int HelpContext = 4010;

    // The links' addresses come from the installation's settings file.
    explicit TFrameAbout(QWidget* owner = nullptr);
    // With the given version block (null: none), for a program file without version information.
    TFrameAbout(QWidget* owner, std::unique_ptr<VersionInfo> versionInfo);

    void ImageAppIconClick();
    // Opens a link's address in the desktop's browser; only a whole http or https address.
    static void OpenLink(const QString& address);

    // The page's F1 action.
    platform::ActionList* ActionList1;
    platform::LayoutControl* dxLayoutControl1;
    QLabel* LabelTitle;
    QLabel* ImageAppIcon;
    QLabel* LabelProductName;
    QLabel* LabelLegalCopyright;
    QLabel* LabelComments;
    QLabel* LabelFileVersion;
    platform::FormattedLabel* dxFormattedLabelURLUpdate;
    platform::FormattedLabel* dxFormattedLabelURLOnlineDocs;
    platform::FormattedLabel* dxFormattedLabelURLSupportForum;
    platform::FormattedLabel* dxFormattedLabelURLHomePage;
    platform::FormattedLabel* dxFormattedLabelURLProductPage;
    TCreditImage* dxLayoutImageDevelopmentTool;
    TCreditImage* dxLayoutImageDevExpress;
    TCreditImage* dxLayoutImageSQLite;
    TCreditImage* dxLayoutImagePostgreSQL;
    TCreditImage* dxLayoutImageMariaDB;
    TCreditImage* dxLayoutImageSQLAnywhere;
    platform::FormattedLabel* dxFormattedLabelIconCredits;
    QLabel* LabelTrademarkOS;
    QLabel* LabelTrademarkSQLAnywhere;
    QLabel* LabelTrademarkPostgreSQL;
    QLabel* LabelTrademarkMySQL;
    QLabel* LabelTrademarkMariaDB;

    const VersionInfo* VersionInformation() const { return versionInfo_.get(); }
    QString ProductText() const { return productText_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void BuildForm(const AboutLinks& links);
    void Fill();
    // The product label at one and a half times the frame's font size.
    void UpdateProductFont();

    std::unique_ptr<VersionInfo> versionInfo_;
    QString productText_;
};

}  // namespace kestrelon
