// Text on each shipped skin reads at 4.5:1 or better: the window's text on the skin's ground,
// under every interface colour of the colour menu.
#include "look/Contrast.h"
#include "look/LookMenus.h"
#include "look/ui/BaseForm.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ovx {
namespace {

TRgb Rgb(const QColor& c) {
    return {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
}

TEST(SkinContrast, WindowTextReadsOnEveryShippedSkinAndColour) {
    const QDir skins(qEnvironmentVariable("OVX_SOURCE_DIR") + "/data/program/Skins");
    const QStringList names = skins.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_GE(names.size(), 2);
    for (const QString& name : names) {
        TBaseForm form;
        ASSERT_EQ(form.LoadSkin(skins.filePath(name) + "/Config.ini", "BrowserForm"),
                  TSkinLoad::Applied)
            << name.toStdString();
        form.SetAllowConvertColor(true);
        for (const TColorMenuItem& item : kColorMenuItems) {
            if (item.Tag == kCustomColorTag) continue;
            form.ChangeUIColor(item.Color);
            const double ratio = ContrastRatio(Rgb(form.palette().color(QPalette::WindowText)),
                                               Rgb(form.SkinColor()));
            EXPECT_GE(ratio, kReadableContrast) << name.toStdString() << " " << item.Name;
        }
    }
}

// A skin of the user's own with a dark ground gets light text.
TEST(SkinContrast, ADarkGroundGetsLightText) {
    QTemporaryDir dir;
    const QString source =
        qEnvironmentVariable("OVX_SOURCE_DIR") + "/data/program/Skins/Default/Config.ini";
    ASSERT_TRUE(QFile::copy(source, dir.filePath("Config.ini")));
    QImage frame(64, 80, QImage::Format_RGB32);
    frame.fill(QColor(40, 42, 48));
    ASSERT_TRUE(frame.save(dir.filePath("Frame.bmp"), "BMP"));
    TBaseForm form;
    ASSERT_EQ(form.LoadSkin(dir.filePath("Config.ini"), "BrowserForm"), TSkinLoad::Applied);
    EXPECT_EQ(form.palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_GE(ContrastRatio(Rgb(form.palette().color(QPalette::WindowText)), Rgb(form.SkinColor())),
              kReadableContrast);
}

} // namespace
} // namespace ovx
