#include "services/TImageLists.h"

#include "services/MenuImageIndex.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>

using namespace kestrelon;

namespace {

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
        const platform::ImageList& list = images.*(c.list);
        EXPECT_EQ(list.Name(), c.name);
        ASSERT_EQ(list.Count(), c.count) << c.name;
        for (int index = 0; index < list.Count(); ++index) {
            const QPixmap image = list.Image(index);
            ASSERT_FALSE(image.isNull()) << c.name << " " << index;
            EXPECT_EQ(image.deviceIndependentSize().toSize(), c.size) << c.name << " " << index;
        }
    }
}

TEST(MenuImagesTest, IndexOutOfRangeGivesNoImage) {
    const TMenuImages images;
    EXPECT_TRUE(images.MainMenu.Image(MainMenuImage::Count).isNull());
    EXPECT_TRUE(images.MainMenu.Image(-1).isNull());
    EXPECT_TRUE(images.MainMenu.Icon(-1).isNull());
}

// The flattened list keeps the indices: every fully opaque pixel of a MainMenu image is the same in the
// flattened copy, which carries a colour mask and no alpha channel.
TEST(MenuImagesTest, ImageListMainMenuIsMainMenuFlattenedOntoTheWindowColour) {
    const TMenuImages images;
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
                if (qAlpha(pixel) == 255 && QColor(pixel) != window) {
                    ++opaque;
                    EXPECT_EQ(flattened.pixel(x, y), pixel) << index << " at " << x << "," << y;
                } else if (qAlpha(pixel) == 0) {
                    EXPECT_EQ(qAlpha(flattened.pixel(x, y)), 0) << index << " at " << x << "," << y;
                }
            }
        EXPECT_GT(opaque, 0) << index;
    }
}

TEST(MenuImagesTest, ProcessWideListsAreMadeOnce) {
    TMenuImages& shared = MenuImages();
    EXPECT_EQ(&MenuImages(), &shared);
    EXPECT_EQ(shared.MainMenu.Count(), MainMenuImage::Count);
}

}  // namespace
