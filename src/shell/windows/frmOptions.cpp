#include "shell/windows/frmOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ovx {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TfrmOptions::TfrmOptions(const TInternetOptions& options, std::function<void()> clearHistory,
                         QWidget* parent)
    : QDialog(parent), FOptions(options) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Internet 选项"));
    auto* root = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    root->addWidget(tabs);

    // General: start page, downloads, history.
    auto* general = new QWidget(tabs);
    auto* form = new QFormLayout(general);
    edStartPage = new QLineEdit(Q(options.StartPage), general);
    edStartPage->setPlaceholderText(QStringLiteral("about:blank"));
    form->addRow(QStringLiteral("主页："), edStartPage);
    auto* downloadRow = new QHBoxLayout;
    edDownloadPath = new QLineEdit(Q(options.DownloadPath), general);
    edDownloadPath->setPlaceholderText(QStringLiteral("程序目录下的 Download"));
    auto* browse = new QPushButton(QStringLiteral("浏览..."), general);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString dir =
            QFileDialog::getExistingDirectory(this, QString(), edDownloadPath->text());
        if (!dir.isEmpty()) edDownloadPath->setText(dir);
    });
    downloadRow->addWidget(edDownloadPath, 1);
    downloadRow->addWidget(browse);
    form->addRow(QStringLiteral("下载目录："), downloadRow);
    cbAutoDown = new QCheckBox(QStringLiteral("下载时不询问保存位置"), general);
    cbAutoDown->setChecked(options.AutoDown);
    form->addRow(QString(), cbAutoDown);
    edSearchURL = new QLineEdit(general);
    edSearchURL->setObjectName(QStringLiteral("edSearchURL"));
    edSearchURL->setToolTip(
        QStringLiteral("地址栏中输入的文字用此地址搜索，{searchTerms} 代表输入的文字"));
    form->addRow(QStringLiteral("搜索引擎："), edSearchURL);
    btnClearHistory = new QPushButton(QStringLiteral("删除浏览的历史记录..."), general);
    connect(btnClearHistory, &QPushButton::clicked, this, [clearHistory] {
        if (clearHistory) clearHistory();
    });
    form->addRow(QStringLiteral("浏览历史记录："), btnClearHistory);
    tabs->addTab(general, QStringLiteral("常规"));

    // Engines: the engine of unknown hosts and the remembered ones.
    auto* engines = new QWidget(tabs);
    auto* engineLayout = new QVBoxLayout(engines);
    auto* defaultRow = new QHBoxLayout;
    defaultRow->addWidget(new QLabel(QStringLiteral("未记住的网站使用："), engines));
    cbDefaultEngine = new QComboBox(engines);
    cbDefaultEngine->addItem(QStringLiteral("兼容模式（IE内核）"), QStringLiteral("IE"));
    cbDefaultEngine->addItem(QStringLiteral("极速模式（WebKit内核）"), QStringLiteral("Webkit"));
    cbDefaultEngine->setCurrentIndex(options.DefaultEngine == "Webkit" ? 1 : 0);
    defaultRow->addWidget(cbDefaultEngine, 1);
    engineLayout->addLayout(defaultRow);
    engineLayout->addWidget(new QLabel(QStringLiteral("已记住内核的网站："), engines));
    lbEngineMemory = new QListWidget(engines);
    lbEngineMemory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const auto& [host, engine] : options.EngineMemory) {
        auto* item = new QListWidgetItem(Q(host + "  —  " + engine), lbEngineMemory);
        item->setData(Qt::UserRole, Q(host));
        item->setData(Qt::UserRole + 1, Q(engine));
    }
    engineLayout->addWidget(lbEngineMemory, 1);
    btnRemoveHost = new QPushButton(QStringLiteral("删除所选网站"), engines);
    connect(btnRemoveHost, &QPushButton::clicked, this,
            [this] { qDeleteAll(lbEngineMemory->selectedItems()); });
    engineLayout->addWidget(btnRemoveHost, 0, Qt::AlignRight);
    auto* switches = new QGroupBox(QStringLiteral("重新启动后生效"), engines);
    auto* switchLayout = new QVBoxLayout(switches);
    cbRemoteDebugging = new QCheckBox(QStringLiteral("允许远程调试（端口 9000）"), switches);
    cbRemoteDebugging->setChecked(options.RemoteDebugging);
    cbSingleProcessor = new QCheckBox(QStringLiteral("只使用第一个处理器"), switches);
    cbSingleProcessor->setChecked(options.SingleProcessor);
    switchLayout->addWidget(cbRemoteDebugging);
    switchLayout->addWidget(cbSingleProcessor);
    engineLayout->addWidget(switches);
    tabs->addTab(engines, QStringLiteral("内核"));

    // Content filters of compatibility pages.
    auto* filters = new QWidget(tabs);
    auto* filterLayout = new QVBoxLayout(filters);
    filterLayout->addWidget(
        new QLabel(QStringLiteral("以下设置用于兼容模式（IE内核）下新打开的页面："), filters));
    for (size_t i = 0; i < kContentFilterItems.size(); ++i) {
        cbFilters[i] = new QCheckBox(QString::fromUtf8(kContentFilterItems[i].Caption), filters);
        cbFilters[i]->setChecked(options.Filters[i]);
        filterLayout->addWidget(cbFilters[i]);
    }
    filterLayout->addStretch(1);
    tabs->addTab(filters, QStringLiteral("内容过滤"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
    resize(480, 420);
}

TInternetOptions TfrmOptions::Result() const {
    TInternetOptions o = FOptions;
    o.StartPage = edStartPage->text().trimmed().toStdString();
    o.DownloadPath = edDownloadPath->text().trimmed().toStdString();
    o.AutoDown = cbAutoDown->isChecked();
    o.DefaultEngine = cbDefaultEngine->currentData().toString().toStdString();
    o.EngineMemory.clear();
    for (int i = 0; i < lbEngineMemory->count(); ++i) {
        const QListWidgetItem* item = lbEngineMemory->item(i);
        o.EngineMemory.emplace_back(item->data(Qt::UserRole).toString().toStdString(),
                                    item->data(Qt::UserRole + 1).toString().toStdString());
    }
    for (size_t i = 0; i < cbFilters.size(); ++i)
        o.Filters[i] = cbFilters[i]->isChecked();
    o.RemoteDebugging = cbRemoteDebugging->isChecked();
    o.SingleProcessor = cbSingleProcessor->isChecked();
    return o;
}

} // namespace ovx
