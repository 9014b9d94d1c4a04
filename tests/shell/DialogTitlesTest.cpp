// Small dialogs show their whole title with the program's name after it, and the page's
// properties keep each value on one line.
#include "MainWindowFixture.h"
#include "shell/menus/PageProperties.h"
#include "shell/windows/WholeTitles.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QMessageBox>

namespace ovx {
namespace {

using test::MainWindowTest;
using test::WaitFor;

// Checks that a message box and the page properties dialog become at least as wide as
// WholeTitleWidth asks, and that long property values stay on one line. Both dialogs have the main
// window as parent, so Make has to come first.
TEST_F(MainWindowTest, SmallDialogsAreWideEnoughForTheirWholeTitle) {
    Make({"about:blank"});
    // With an empty display name no program name would follow the titles, and the width checks
    // below would prove less.
    ASSERT_FALSE(QGuiApplication::applicationDisplayName().isEmpty());

    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("好"),
                    QMessageBox::Ok, Win.get());
    box.show();
    EXPECT_TRUE(WaitFor([&] { return box.width() >= WholeTitleWidth(&box); }))
        << box.width() << " < " << WholeTitleWidth(&box);
    box.hide();

    const QString title = QStringLiteral("A page with a rather long title about quadratic "
                                         "equations and their graphs in the plane");
    const QString address = QStringLiteral("http://127.0.0.1:8765/courses/algebra/chapter-3/"
                                           "quadratic-equations/exercises.html?set=2");
    TfrmPageProperties properties(title, address, 123456, QString(), Win.get());
    properties.show();
    EXPECT_TRUE(WaitFor([&] { return properties.width() >= WholeTitleWidth(&properties); }));
    auto* form = qobject_cast<QFormLayout*>(properties.layout());
    ASSERT_NE(form, nullptr);
    const int line = properties.fontMetrics().lineSpacing();
    for (int row = 0; row < 5; ++row) {
        QWidget* value = form->itemAt(row, QFormLayout::FieldRole)->widget();
        ASSERT_NE(value, nullptr) << row;
        // One line of text is about one line spacing tall and a wrapped value at least two, so
        // twice the spacing is the limit: with a spacing of 16, a height of 32 already fails.
        EXPECT_LT(value->height(), 2 * line) << "wrapped: row " << row;
    }
    EXPECT_EQ(properties.Values()[0], title);
    EXPECT_EQ(properties.Values()[1], address);
}

} // namespace
} // namespace ovx
