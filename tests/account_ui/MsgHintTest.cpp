/*
 * Opens the notice through TfrmMsgHint::Show and checks its contrast, spoken names, place on the
 * screen, text layout, timed fade and link. Show takes a skin folder first: some tests write a
 * plain one into a temporary folder, others read real skins from folders named by environment
 * variables. The window deletes itself when it closes, so the tests hold it in a QPointer, which
 * turns null at that moment. Events are processed before layout or focus is read, since Qt settles
 * both through its event loop.
 */
#include "account/ui/MsgHintForm.h"

#include "Fixture.h"
#include "common/AccessibleTree.h"
#include "look/Contrast.h"
#include "look/MessageList.h"
#include "look/ui/LanguageApply.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ovx {
namespace {

// The 210 by 120 size matters: the placement test expects a window of just that size and probes
// its mask at points chosen for it.
std::string SkinWithBackground(const test::TTempDir& dir) {
    QImage background(210, 120, QImage::Format_RGB32);
    background.fill(Qt::yellow);
    background.save(QString::fromStdString(dir / "MsgHint.bmp"), "BMP");
    return dir.Path();
}

// An empty folder has no MsgHint.bmp, and Show then answers with a null pointer instead of a
// window, so callers must check the result.
TEST(MsgHint, NeedsTheSkinBackground) {
    test::TTempDir dir;
    EXPECT_EQ(TfrmMsgHint::Show(dir.Path(), "t", "x", "l", {}), nullptr);
}

// On every shipped skin the notice's texts read at 4.5:1 or better against every pixel of
// the background under them, as the notice paints it.
TEST(MsgHint, TextsReadOnEveryShippedSkin) {
    const QDir skins(qEnvironmentVariable("OVX_SOURCE_DIR") + "/data/program/Skins");
    const QStringList names = skins.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // A wrong path gives an empty list, and the loop below would then pass without checking a
    // single skin.
    ASSERT_GE(names.size(), 2);
    for (const QString& name : names) {
        QPointer<TfrmMsgHint> hint = TfrmMsgHint::Show(
            skins.filePath(name).toStdString(), "新版本通知", "OVX有新版本啦！", "立即更新", {});
        ASSERT_FALSE(hint.isNull()) << name.toStdString();
        QApplication::processEvents();
        auto* close = hint->findChild<QToolButton*>(QStringLiteral("btnClose"));
        ASSERT_NE(close, nullptr);
        const std::vector<QWidget*> texts{hint->lbTitle, hint->lbHint1, hint->lbName, close};
        for (QWidget* w : texts) {
            // Polishing applies the style before the palette is read below, when the control is
            // already hidden.
            w->ensurePolished();
            w->hide();
        }
        // Grabbed with the four texts hidden. Otherwise the letters' own pixels would count as
        // background and give a ratio near 1.
        const QImage ground = hint->grab().toImage();
        for (QWidget* w : texts) {
            const QColor c = w->palette().color(w->foregroundRole());
            const TRgb text{uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
            // 21 is the highest ratio there is, black on white, so the minimum can start from it.
            double worst = 21;
            // Clipping keeps pixel() inside the image. An empty area has to fail, because with no
            // pixel visited worst would stay at 21 and pass.
            const QRect area = w->geometry().intersected(ground.rect());
            ASSERT_FALSE(area.isEmpty()) << w->objectName().toStdString();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QRgb p = ground.pixel(x, y);
                    worst =
                        std::min(worst, ContrastRatio(text, {uint8_t(qRed(p)), uint8_t(qGreen(p)),
                                                             uint8_t(qBlue(p))}));
                }
            EXPECT_GE(worst, kReadableContrast)
                << name.toStdString() << " " << w->objectName().toStdString();
        }
        // A reader hears every control, the link as a link.
        for (QWidget* w : texts)
            w->show();
        // The walk of the accessibility tree skips invisible nodes, so the texts must be shown
        // again by now. Both languages are tried because the names a reader speaks can change with
        // the texts.
        for (const char* language : {"中文", "English"}) {
            ApplyLanguage(hint.data(), std::getenv("OVX_PROGRAM_DIR"), language);
            std::string all;
            for (const std::string& p : test::AccessibleProblems(hint.data()))
                all += "\n  " + p;
            EXPECT_EQ(all, "") << name.toStdString() << " " << language;
        }
        Messages().Assign({}); // later tests read the design texts
        hint->close();
    }
}

TEST(MsgHint, AppearsBottomRightWithoutTakingTheFocus) {
    test::TTempDir dir;
    QWidget owner;
    owner.show();
    owner.activateWindow();
    QPointer<TfrmMsgHint> hint = TfrmMsgHint::Show(SkinWithBackground(dir), "新版本通知",
                                                   "OVX有新版本啦！", "立即更新", {}, &owner);
    ASSERT_FALSE(hint.isNull());
    const QRect area = hint->screen()->availableGeometry();
    // The gap is one pixel on the right and none at the bottom. On a free area of 1920 by 1080 at
    // the origin, the left edge is 1920 - 211 = 1709 and the top is 1080 - 120 = 960.
    EXPECT_EQ(hint->geometry(),
              QRect(area.x() + area.width() - 211, area.y() + area.height() - 120, 210, 120));
    EXPECT_EQ(hint->lbTitle->text(), "新版本通知");
    EXPECT_EQ(hint->lbName->text(), "立即更新");
    EXPECT_EQ(hint->UserID, 10000u);
    EXPECT_EQ(hint->HintType, 1);
    EXPECT_TRUE(hint->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(hint->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(hint->windowFlags() & Qt::WindowStaysOnTopHint);
    // The offscreen platform activates every window it shows, so only the requests that a
    // window manager honours are checked here; nothing inside the notice takes the focus.
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == nullptr || focus->window() != hint.data());
    // Rounded top corners: the very corner pixel is cut, the bottom corners are not.
    EXPECT_FALSE(hint->mask().contains(QPoint(0, 0)));
    // 119 is the last row of the 120 and 105 the middle of the 210 columns, so the top edge is cut
    // at its corners and not along its whole length.
    EXPECT_TRUE(hint->mask().contains(QPoint(0, 119)));
    EXPECT_TRUE(hint->mask().contains(QPoint(105, 0)));
    hint->close();
}

// With the skins' own picture, in both languages' lengths: every text is whole, on the light
// part under the title band, and the server's message shows too.
TEST(MsgHint, TextsAreWholeAndReadableUnderTheTitleBand) {
    const std::string skins = qEnvironmentVariable("OVX_PROGRAM_DIR").toStdString() + "/Skins/";
    // The last case has no message, which covers the notice with its message label hidden.
    const struct {
        const char *Skin, *Text, *Message;
    } cases[] = {
        {"Default", "A new version of OVX is out!", "Version 2.1 brings a new graph editor."},
        {"Graphite", "OVX有新版本啦！",
         "2.1 版：新的图形编辑器，公式编辑器更快了，另外修正了很多小问题。"},
        {"Default", "OVX有新版本啦！", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        QPointer<TfrmMsgHint> hint =
            TfrmMsgHint::Show(skins + c.Skin, "New version", QString::fromUtf8(c.Text),
                              "Update now", {}, nullptr, QString::fromUtf8(c.Message));
        ASSERT_FALSE(hint.isNull());
        QApplication::processEvents();
        const QImage shot = hint->grab().toImage();
        for (QLabel* label : {hint->lbTitle, hint->lbHint1, hint->lbMessage, hint->lbName}) {
            SCOPED_TRACE(label->objectName().toStdString());
            // A label without text must be hidden, and its geometry is then of no interest.
            if (label->text().isEmpty()) {
                EXPECT_TRUE(label->isHidden());
                continue;
            }
            const QRect g = label->geometry();
            EXPECT_TRUE(hint->rect().adjusted(4, 4, -4, -4).contains(g))
                << g.x() << "," << g.y() << " " << g.width();
            // heightForWidth is the height the text needs when wrapped at the label's present
            // width; a lower label would cut off lines.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            // The title lies on the title band, so no light background is asked of it.
            if (label == hint->lbTitle) continue;
            // The background beside the text is the picture's light part.
            const QColor beside = shot.pixelColor(hint->width() - 4, g.y() + 2);
            EXPECT_GT(beside.lightness(), 200) << "dark background at y=" << g.y();
        }
        EXPECT_EQ(hint->lbMessage->text(), QString::fromUtf8(c.Message));
        const QString artefacts = qEnvironmentVariable("OVX_BUILD_DIR") + "/test-artefacts";
        QDir().mkpath(artefacts);
        // The message's length in bytes keeps the two Default pictures apart: notice-Default38.png
        // and notice-Default0.png.
        shot.save(artefacts + "/notice-" + QString::fromUtf8(c.Skin) +
                  QString::number(qstrlen(c.Message)) + ".png");
        hint->close();
    }
}

TEST(MsgHint, StaysFifteenMinutesThenFadesInFiftyOneSteps) {
    test::TTempDir dir;
    QPointer<TfrmMsgHint> hint = TfrmMsgHint::Show(SkinWithBackground(dir), "t", "x", "l", {});
    ASSERT_FALSE(hint.isNull());
    // 15 minutes are 15 * 60 * 1000 = 900000 ms.
    EXPECT_EQ(hint->Timer1.interval(), 900000);
    EXPECT_TRUE(hint->Timer1.isActive());
    // Called directly, so the test need not wait out the interval. This first call both shortens
    // the interval and takes the first step of the fade: steps of 5 from 255 give 250 here and
    // reach zero after 51.
    hint->Timer1Timer(); // the stay is over
    EXPECT_EQ(hint->Timer1.interval(), 1);
    EXPECT_EQ(hint->AlphaValue(), 250);
    // The rest runs on the 1 ms timer; the window deletes itself when it closes.
    EXPECT_TRUE(test::ProcessUntil([&] { return hint.isNull(); }, 3000));
}

TEST(MsgHint, LinkRunsTheActionAndCloses) {
    test::TTempDir dir;
    int clicks = 0;
    QPointer<TfrmMsgHint> hint =
        TfrmMsgHint::Show(SkinWithBackground(dir), "t", "x", "立即更新", [&] { ++clicks; });
    ASSERT_FALSE(hint.isNull());
    QTest::mouseClick(hint->lbName, Qt::LeftButton);
    // The click is delivered within mouseClick, so the count can be checked at once. The window
    // goes away later, in the event loop, hence the wait.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(test::ProcessUntil([&] { return hint.isNull(); }));
}

} // namespace
} // namespace ovx
