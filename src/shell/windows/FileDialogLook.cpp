/*
 * Refits Qt's file dialogs at the moment they show. An event filter on the application passes such
 * a dialog to FitFileDialog, which puts a proxy over the dialog's file system model and sets the
 * column widths. When the view asks for display text, the proxy answers for folder types, file
 * sizes and dates and leaves the rest to the base model.
 */
#include "shell/windows/FileDialogLook.h"

#include "shell/core/ShellTexts.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>
#include <QTreeView>

namespace ovx {
namespace {

enum TColumn { kName = 0, kSize = 1, kType = 2, kDate = 3 };

QString Message(const char* key) {
    return QString::fromStdString(ShellMessage(key));
}

// The file system model's texts, with the type of folders and the dates in the interface
// language.
class TLocalFileTexts : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale locale(Message("sLocale"));
        if (index.column() == kType && files->isDir(source)) return Message("sFolderType");
        if (index.column() == kSize && !files->isDir(source)) {
            // Below 1024 the exact count replaces "%s", so 1023 bytes read as 1023; from 1024 on
            // QLocale picks the unit.
            const qint64 bytes = files->size(source);
            return bytes < 1024
                       ? Message("sBytes").replace(QStringLiteral("%s"), locale.toString(bytes))
                       : locale.formattedDataSize(bytes);
        }
        if (index.column() == kDate)
            return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

class TFileDialogFollower : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched)) FitFileDialog(dialog);
        return false;
    }
};

} // namespace

void FollowFileDialogs() {
    static QPointer<TFileDialogFollower> follower;
    // The pointer clears itself when the application deletes the follower, so a later application
    // gets its own; a call without an application leaves the way open for the next.
    if (follower || !qApp) return;
    follower = new TFileDialogFollower(qApp);
    qApp->installEventFilter(follower);
}

void FitFileDialog(QFileDialog* dialog) {
    // A dialog that shows again keeps its first proxy.
    if (!dialog->proxyModel()) dialog->setProxyModel(new TLocalFileTexts(dialog));
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    // A native dialog has no such Qt view, so its size stays as it is.
    if (!view) return;
    // Sizes, types and dates take the room their texts need; the names get the rest.
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(kName, QHeaderView::Stretch);
    for (int column : {kSize, kType, kDate})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // A 600 by 400 dialog becomes 760 by 460; one already 760 wide keeps its height.
    if (dialog->width() < 760) dialog->resize(760, std::max(dialog->height(), 460));
}

} // namespace ovx
