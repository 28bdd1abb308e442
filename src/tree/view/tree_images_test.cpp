// The painted tree pictures: one per index, each legible and coloured by its state.
#include "tree/view/tree_images.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

namespace tvm {
namespace {

using S = IconState;

// Opaque pixels whose hue lies in [from, to) degrees (wrapping), saturated and bright enough to
// read as that colour.
int CountHue(const QImage& source, int from, int to) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      if (c.alpha() < 200 || c.hsvSaturation() < 150 || c.value() < 120) continue;
      const int h = c.hsvHue();
      if (from <= to ? (h >= from && h < to) : (h >= from || h < to)) ++count;
    }
  }
  return count;
}

double MeanSaturation(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  double sum = 0;
  int opaque = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      if (c.alpha() < 128) continue;
      sum += c.hsvSaturationF();
      ++opaque;
    }
  }
  return opaque == 0 ? 1.0 : sum / opaque;
}

int OpaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  return count;
}

constexpr int kRed[2] = {345, 12};
constexpr int kYellow[2] = {42, 60};
constexpr int kGreen[2] = {100, 150};
constexpr int kBlue[2] = {200, 235};
constexpr int kOrange[2] = {22, 38};

int Count(const QImage& image, const int (&hue)[2]) { return CountHue(image, hue[0], hue[1]); }

class TreeImagesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { images_ = new QList<QPixmap>(BuildTreeImages()); }
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
  }
  static QImage Image(int index) { return (*images_)[index].toImage(); }
  static QList<QPixmap>* images_;
};

QList<QPixmap>* TreeImagesTest::images_ = nullptr;

TEST_F(TreeImagesTest, TwoHundredNineLegiblePicturesFromThreeStrips) {
  ASSERT_EQ(images_->size(), kTreeImageCount);
  for (int i = 0; i < kTreeImageCount; ++i) {
    EXPECT_EQ((*images_)[i].size(), QSize(16, 16)) << i;
    EXPECT_GE(OpaquePixels(Image(i)), 12) << DescribeIconRole(i);
  }
  // Strips of 8004, 8006 and 8005 in that order: index 86 is the first picture of 8006 and 106
  // the first of 8005.
  EXPECT_EQ(TreeBitmap(8004).size(), QSize(86 * 16, 16));
  EXPECT_EQ(TreeBitmap(8006).size(), QSize(20 * 16, 16));
  EXPECT_EQ(TreeBitmap(8005).size(), QSize(103 * 16, 16));
  EXPECT_TRUE(TreeBitmap(8001).isNull());
  const QImage format = Image(0);
  EXPECT_EQ(Image(87), TreeBitmap(8006).copy(16, 0, 16, 16).convertToFormat(format.format()));
  EXPECT_EQ(Image(116), TreeBitmap(8005).copy(160, 0, 16, 16).convertToFormat(format.format()));
}

TEST_F(TreeImagesTest, PicturesOfDifferentRolesDiffer) {
  for (int i = 0; i < kTreeImageCount; ++i)
    for (int j = i + 1; j < kTreeImageCount; ++j)
      if (RoleOf(i) != RoleOf(j)) {
        EXPECT_NE(Image(i), Image(j)) << DescribeIconRole(i) << " / " << DescribeIconRole(j);
      }
}

TEST_F(TreeImagesTest, StatesHaveTheirColours) {
  int absent = 0;
  for (int i = 0; i < kTreeImageCount; ++i) {
    const QImage image = Image(i);
    const std::string what = DescribeIconRole(i);
    switch (RoleOf(i).state) {
      case S::kAbsent:
      case S::kDisconnected:
      case S::kUnused:
        absent += RoleOf(i).state == S::kAbsent;
        EXPECT_LT(MeanSaturation(image), 0.05) << what;
        break;
      case S::kAlarm:
        EXPECT_GE(Count(image, kRed), 15) << what;
        EXPECT_EQ(Count(image, kGreen), 0) << what;
        break;
      case S::kAlarmFault:
        EXPECT_GE(Count(image, kRed), 15) << what;
        EXPECT_GE(Count(image, kYellow), 15) << what;
        break;
      case S::kArmed:
        EXPECT_GE(Count(image, kGreen), 15) << what;
        EXPECT_EQ(Count(image, kRed), 0) << what;
        break;
      case S::kFault:
        EXPECT_GE(Count(image, kYellow), 15) << what;
        EXPECT_EQ(Count(image, kRed), 0) << what;
        break;
      case S::kActive:
        EXPECT_GE(Count(image, kOrange), 15) << what;
        EXPECT_EQ(Count(image, kRed), 0) << what;
        break;
      case S::kNormal:
        EXPECT_GE(Count(image, kBlue), 15) << what;
        EXPECT_EQ(Count(image, kRed) + Count(image, kGreen), 0) << what;
        break;
    }
  }
  EXPECT_EQ(absent, 4);  // one per device kind
  // The Z90 absent, alarmed and armed, as the tree shows them.
  EXPECT_LT(MeanSaturation(Image(18)), 0.05);
  EXPECT_GE(Count(Image(16), kRed), 15);
  EXPECT_GE(Count(Image(44), kGreen), 15);
}

TEST_F(TreeImagesTest, ProgramIcons) {
  const QImage open = PortOpenIcon(32, 1.0).toImage();
  EXPECT_EQ(open.size(), QSize(32, 32));
  EXPECT_GE(Count(open, kGreen), 40);
  EXPECT_EQ(Count(open, kRed), 0);
  const QImage failed = PortFailedIcon(16, 1.0).toImage();
  EXPECT_EQ(failed.size(), QSize(16, 16));
  EXPECT_GE(Count(failed, kRed), 40);
  EXPECT_EQ(Count(failed, kGreen), 0);
  const QIcon app = ApplicationIcon();
  EXPECT_FALSE(app.isNull());
  EXPECT_EQ(app.pixmap(QSize(32, 32)).size(), QSize(32, 32));
}

// The picture laid on a list's background: what the user sees of it.
QImage OnBackground(const QImage& picture, const QColor& background) {
  QImage out(picture.size(), QImage::Format_ARGB32);
  out.fill(background);
  QPainter p(&out);
  p.drawImage(0, 0, picture);
  p.end();
  return out;
}
// Pixels of `image` within `area` that stand out from `background` (a difference in lightness
// of at least 60 of 255).
int Standing(const QImage& image, const QRect& area, const QColor& background) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      count += std::abs(QColor(image.pixel(x, y)).lightness() - background.lightness()) >= 60;
  return count;
}

// On a dark list as on a light one every picture stands out, and so do its marks and its
// variant pips (drawn dark with a light rim); checked at twice the size, as a screen at ratio 2
// shows them.
TEST_F(TreeImagesTest, PicturesMarksAndPipsShowOnDarkAndLightLists) {
  const IconRoleTable& roles = TreeIconRoles();
  for (const QColor background : {QColor(35, 35, 35), QColor(255, 255, 255)}) {
    for (int i = 0; i < kTreeImageCount; ++i) {
      const IconRole& role = roles.RoleOf(i);
      if (role.kind == IconKind::kUnused) continue;
      const QImage seen = OnBackground(PaintTreeImage(role, 32), background);
      EXPECT_GE(Standing(seen, seen.rect(), background), 60)
          << i << " on " << background.name().toStdString();
      for (int v = 0; v < role.variant; ++v)
        EXPECT_GE(Standing(seen, QRect(6 * v, 0, 5, 5), background), 6)
            << "pip " << v << " of " << i << " on " << background.name().toStdString();
      if (role.mark == 4) {
        EXPECT_GE(Standing(seen, QRect(20, 20, 12, 12), background), 20) << "mark of " << i;
      } else if (role.mark == 8) {
        EXPECT_GE(Standing(seen, QRect(20, 0, 12, 12), background), 20) << "mark of " << i;
      }
    }
  }
}

// The icons draw themselves for the pixel ratio asked: at 2 a 16-point icon is a 32-pixel
// picture painted at that size, not the 16-pixel one scaled up; the port icons likewise.
TEST_F(TreeImagesTest, IconsAreDrawnForThePixelRatio) {
  const QList<QIcon> icons = BuildTreeIcons();
  ASSERT_EQ(icons.size(), kTreeImageCount);
  const IconRoleTable& roles = TreeIconRoles();
  for (int i : {0, 44, 87, 116}) {
    for (qreal ratio : {1.0, 1.5, 2.0}) {
      const QPixmap pixmap = icons[i].pixmap(QSize(16, 16), ratio);
      EXPECT_EQ(pixmap.devicePixelRatio(), ratio) << i;
      const int pixels = qRound(16 * ratio);
      EXPECT_EQ(pixmap.size(), QSize(pixels, pixels)) << i << " at " << ratio;
      const QImage drawn = PaintTreeImage(roles.RoleOf(i), pixels);
      EXPECT_EQ(pixmap.toImage().convertToFormat(drawn.format()), drawn) << i << " at " << ratio;
    }
    const QImage upscaled =
        Image(i).scaled(32, 32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_NE(PaintTreeImage(roles.RoleOf(i), 32), upscaled) << i;
  }
  const QPixmap open = PortOpenIcon(24, 1.5);
  EXPECT_EQ(open.devicePixelRatio(), 1.5);
  EXPECT_EQ(open.size(), QSize(36, 36));
  EXPECT_GE(Count(open.toImage(), kGreen), 60);
  const QPixmap failed = PortFailedIcon(24, 2.0);
  EXPECT_EQ(failed.size(), QSize(48, 48));
  EXPECT_GE(Count(failed.toImage(), kRed), 150);
}

TEST_F(TreeImagesTest, ContactSheetForReview) {
  const QImage sheet = ContactSheet();
  EXPECT_GE(sheet.width() * sheet.height(), kTreeImageCount * 32 * 32);
  const QString path =
      QDir(QCoreApplication::applicationDirPath()).filePath("tree_icons_contact_sheet.png");
  EXPECT_TRUE(sheet.save(path)) << path.toStdString();
}

}  // namespace
}  // namespace tvm
