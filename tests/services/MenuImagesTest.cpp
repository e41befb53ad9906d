/*
 * Tests the menu image lists: each list's name, image count and image size, and what an
 * out-of-range index gives. It also checks that the flattened main-menu list keeps each opaque
 * pixel and takes the window colour as it was when the lists were built. ManifestIcons reads the
 * manifest so a list loaded by LoadManifestImages can be compared pixel by pixel with its source
 * icon files. The last test checks that MenuImages() hands out one shared instance.
 */
#include "services/TImageLists.h"

#include "services/MenuImageIndex.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPalette>

using namespace kestrelon;

namespace {

// One row of the table test: the list's expected name, a pointer to the TMenuImages member holding
// it, and its expected count and image size, so one loop checks every list.
struct ListCase {
    const char* name;
    platform::ImageList TMenuImages::*list;
    int count;
    QSize size;
};

TEST(MenuImagesTest, ListsHoldTheirCountOfImagesOfTheirSize) {
    const TMenuImages images;
    const ListCase cases[] = {
        {"MainMenu", &TMenuImages::MainMenu, MainMenuImage::Count, {16, 16}},
        {"cxImageListMainMenu", &TMenuImages::cxImageListMainMenu, MainMenuImage::Count, {16, 16}},
        {"cxImageListFrameEditorNavBar",
         &TMenuImages::cxImageListFrameEditorNavBar,
         FrameEditorNavBarImage::Count,
         {16, 16}},
        {"cxImageListDBNavigator", &TMenuImages::cxImageListDBNavigator, DBNavigatorImage::Count, {24, 24}},
    };
    for (const ListCase& c : cases) {
        // Applies the member pointer to this instance, giving the list the row names.
        const platform::ImageList& list = images.*(c.list);
        EXPECT_EQ(list.Name(), c.name);
        // ASSERT rather than EXPECT, so a wrong count stops the test before the loop asks for
        // images that are not there.
        ASSERT_EQ(list.Count(), c.count) << c.name;
        for (int index = 0; index < list.Count(); ++index) {
            const QPixmap image = list.Image(index);
            ASSERT_FALSE(image.isNull()) << c.name << " " << index;
            // Compares device-independent size, so the check still holds when a pixmap carries a
            // device pixel ratio above 1.
            EXPECT_EQ(image.deviceIndependentSize().toSize(), c.size) << c.name << " " << index;
        }
    }
}

TEST(MenuImagesTest, IndexOutOfRangeGivesNoImage) {
    const TMenuImages images;
    // Count is one past the last valid index, so Image(Count) must give a null pixmap just as -1
    // does.
    EXPECT_TRUE(images.MainMenu.Image(MainMenuImage::Count).isNull());
    EXPECT_TRUE(images.MainMenu.Image(-1).isNull());
    EXPECT_TRUE(images.MainMenu.Icon(-1).isNull());
}

// The flattened list keeps the indices: every fully opaque pixel of a MainMenu image is the same in the
// flattened copy, which carries a colour mask and no alpha channel.
TEST(MenuImagesTest, ImageListMainMenuIsMainMenuFlattenedOntoTheWindowColour) {
    const TMenuImages images;
    // The Base role of the application palette is the colour the flattened list is compared
    // against.
    const QColor window = QApplication::palette().color(QPalette::Base);
    for (const int index : {MainMenuImage::Printers, MainMenuImage::Information, MainMenuImage::SelectFolder,
                            MainMenuImage::LockWeight}) {
        const QImage original = images.MainMenu.Image(index).toImage().convertToFormat(QImage::Format_ARGB32);
        const QPixmap flattenedPixmap = images.cxImageListMainMenu.Image(index);
        EXPECT_FALSE(flattenedPixmap.mask().isNull()) << index;
        const QImage flattened = flattenedPixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < original.height(); ++y)
            for (int x = 0; x < original.width(); ++x) {
                const QRgb pixel = original.pixel(x, y);
                // Opaque pixels that happen to equal the window colour are left unchecked; all
                // other opaque pixels must come through unchanged.
                if (qAlpha(pixel) == 255 && QColor(pixel) != window) {
                    ++opaque;
                    EXPECT_EQ(flattened.pixel(x, y), pixel) << index << " at " << x << "," << y;
                } else if (qAlpha(pixel) == 0) {
                    // Only the alpha is checked for transparent pixels, because the colour
                    // channels of a transparent pixel carry no meaning.
                    EXPECT_EQ(qAlpha(flattened.pixel(x, y)), 0) << index << " at " << x << "," << y;
                }
            }
        // Guards against an image with no checkable pixels, which would let the loop pass without
        // testing anything.
        EXPECT_GT(opaque, 0) << index;
    }
}

// The flattened list is drawn when first shown, onto the window colour of when the lists were made.
TEST(MenuImagesTest, ImageListMainMenuKeepsTheWindowColourOfWhenTheListsWereMade) {
    const auto flattened = [](const TMenuImages& images) {
        return images.cxImageListMainMenu.Image(MainMenuImage::Information)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    };
    const QPalette saved = QApplication::palette();
    // Built before the palette changes but first read after it, so its flattened image shows
    // whether the colour was captured at construction or at first draw.
    const TMenuImages madeEarly;
    const TMenuImages shownAtOnce;
    // Read while the original palette is still in place, giving the expected result for a list
    // built with that palette.
    const QImage reference = flattened(shownAtOnce);
    QPalette changed = saved;
    changed.setColor(QPalette::Base, Qt::magenta);
    QApplication::setPalette(changed);
    const TMenuImages madeLater;
    const QImage early = flattened(madeEarly);
    const QImage later = flattened(madeLater);
    // The palette is restored before the expectations, so the magenta base colour cannot leak into
    // later tests.
    QApplication::setPalette(saved);
    EXPECT_EQ(early, reference);
    // A list built under the magenta palette must flatten differently, which shows the window
    // colour really is taken into account.
    EXPECT_NE(later, reference);
}

// The icon files of a manifest list, in index order.
QStringList ManifestIcons(const QString& list) {
    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros can only be used in
    // functions that return void.
    QFile manifest(QStringLiteral(KESTRELON_TEST_SCHEMA_DIR "/../services/icons/MenuImages.manifest"));
    EXPECT_TRUE(manifest.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList icons;
    bool inList = false;
    for (const QString& line : QString::fromUtf8(manifest.readAll()).split('\n')) {
        // A line "list MainMenu" opens that list's section. For example, "0 a/b.png" inside it
        // then becomes icons[0] = "/usr/share/icons/a/b.png", but only because 0 matches the
        // current icon count; an entry whose index is not the next one is skipped.
        const QStringList fields = line.simplified().split(' ');
        if (fields.value(0) == "list")
            inList = fields.value(1) == list;
        else if (inList && fields.size() >= 2 && fields[0].toInt() == icons.size())
            icons << "/usr/share/icons/" + fields[1];
    }
    return icons;
}

// The icons drawn at build time are the icon files drawn at the list's size, pixel for pixel, at every size
// the manifest draws a list at; a size it does not draw gives an empty list.
TEST(MenuImagesTest, DrawnIconsAreTheirFilesAtEachSizeTheListIsShownAt) {
    struct SizeCase {
        const char* list;
        QSize size;
        int index;
    };
    const SizeCase cases[] = {{"MainMenu", {16, 16}, MainMenuImage::Printers},
                              {"MainMenu", {16, 16}, MainMenuImage::Count - 1},
                              {"cxImageListFrameEditorNavBar", {24, 24}, FrameEditorNavBarImage::Home},
                              {"cxImageListDBNavigator", {24, 24}, 0}};
    for (const SizeCase& c : cases) {
        platform::ImageList list(c.list, c.size);
        LoadManifestImages(list, c.list);
        const QStringList icons = ManifestIcons(c.list);
        ASSERT_EQ(list.Count(), icons.size()) << c.list;
        QImageReader reader(icons[c.index]);
        // Icon files whose natural size differs are scaled while reading, to the size the list is
        // drawn at.
        if (reader.size() != c.size) reader.setScaledSize(c.size);
        // Both images are converted to the same premultiplied format, so pixels that differ only
        // in how they are stored do not count as differences.
        const QImage file = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage drawn = list.Image(c.index).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(drawn.size(), file.size()) << c.list << " " << c.index;
        int different = 0;
        for (int y = 0; y < file.height(); ++y)
            for (int x = 0; x < file.width(); ++x) different += drawn.pixel(x, y) != file.pixel(x, y);
        EXPECT_EQ(different, 0) << c.list << " " << c.index;
    }
    // The manifest draws no MainMenu at 48×48, so loading at that size must leave the list empty.
    platform::ImageList notDrawn("MainMenu", {48, 48});
    LoadManifestImages(notDrawn, "MainMenu");
    EXPECT_EQ(notDrawn.Count(), 0);
    platform::ImageList unknown("NoSuchList", {16, 16});
    LoadManifestImages(unknown, "NoSuchList");
    EXPECT_EQ(unknown.Count(), 0);
}

TEST(MenuImagesTest, ProcessWideListsAreMadeOnce) {
    TMenuImages& shared = MenuImages();
    // Two calls must return the same object, so the lists are built once per process.
    EXPECT_EQ(&MenuImages(), &shared);
    EXPECT_EQ(shared.MainMenu.Count(), MainMenuImage::Count);
}

}  // namespace
