// Image lists whose images are made on first use: each once, at the list's size, and none that is not asked for.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <vector>

#include "platform/widgets/ImageList.h"

namespace kestrelon::platform {
namespace {

QPixmap Filled(QSize size, const QColor& colour) {
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

TEST(ImageList, ASourceMakesEachImageOnceWhenFirstAskedForAndAtTheListsSize) {
    ImageList list("Sourced", {16, 16});
    std::vector<int> made;
    list.SetImageSource(3, [&made](int index) {
        made.push_back(index);
        return Filled({32, 32}, index == 2 ? Qt::red : Qt::blue);
    });
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(made.empty());

    const QPixmap third = list.Image(2);
    EXPECT_EQ(third.size(), QSize(16, 16));
    EXPECT_EQ(third.toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_FALSE(list.Icon(2).isNull());
    EXPECT_TRUE(list.Image(3).isNull());
    EXPECT_TRUE(list.Image(-1).isNull());
    EXPECT_EQ(made, std::vector<int>({2}));

    // Adding keeps the images before it, made now, and appends after them.
    list.Add(Filled({16, 16}, Qt::green));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(made, std::vector<int>({2, 0, 1}));
    EXPECT_EQ(list.Image(0).toImage().pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_EQ(list.Image(3).toImage().pixelColor(8, 8), QColor(Qt::green));
    EXPECT_EQ(made.size(), 3u);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(ImageList, ADeferredFillRunsOnceAtTheFirstUse) {
    ImageList list("Deferred", {16, 16});
    int fills = 0;
    list.SetDeferredFill([&fills](ImageList& target) {
        ++fills;
        target.Add(Filled({16, 16}, Qt::black));
    });
    EXPECT_EQ(fills, 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.Image(0).isNull());
    EXPECT_EQ(fills, 1);
}

}  // namespace
}  // namespace kestrelon::platform
