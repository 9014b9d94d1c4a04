// Qt's file dialogs in the Chinese interface: the folder type and dates in Chinese, and the
// size and date columns wide enough for their texts.
#include "shell/windows/FileDialogLook.h"
#include "MainWindowFixture.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

namespace ovx {
namespace {

using test::MainWindowTest;
using test::WaitFor;

TEST_F(MainWindowTest, FileDialogsShowFolderTypesAndDatesInTheInterfaceLanguage) {
    Make({"about:blank"}); // the window makes the program's dialogs follow
    const QString folder = QString::fromStdString(Dir + "choose");
    QDir().mkpath(folder + "/章节一");
    WriteFile("choose/exam paper with a long name.sep", std::string(123456, 'x'));

    QFileDialog dialog(Win.get(), QStringLiteral("保存文件"), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    ASSERT_TRUE(WaitFor([&] { return model->rowCount(view->rootIndex()) == 2; }));
    test::Pump(300);
    const QLocale chinese(QStringLiteral("zh_CN"));
    for (int row = 0; row < 2; ++row) {
        const QString name = model->index(row, 0, view->rootIndex()).data().toString();
        const QString type = model->index(row, 2, view->rootIndex()).data().toString();
        const QString date = model->index(row, 3, view->rootIndex()).data().toString();
        const QFileInfo info(folder + "/" + name);
        if (info.isDir()) EXPECT_EQ(type.toStdString(), "文件夹");
        EXPECT_EQ(date, chinese.toString(info.lastModified(), QLocale::ShortFormat))
            << name.toStdString();
    }
    // Sizes and dates are not cut.
    for (int column : {1, 3})
        for (int row = 0; row < 2; ++row) {
            const QString text = model->index(row, column, view->rootIndex()).data().toString();
            EXPECT_GE(view->header()->sectionSize(column),
                      view->fontMetrics().horizontalAdvance(text) + 6) // the item margins
                << text.toStdString();
        }
    dialog.hide();
}

} // namespace
} // namespace ovx
