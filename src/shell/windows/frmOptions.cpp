/*
 * Builds the Internet options dialog in code and hands the edited settings back as one value. The
 * constructor fills three tabs of controls from the given options, and Result() later starts from
 * the copy in FOptions and overwrites the fields it reads from the controls. Nothing is stored
 * here, so the caller has to fetch Result() once the dialog is accepted. Clearing the history is
 * different: it runs at once through a callback. The controls' object names tie them to the
 * language files, while texts from the message list are renewed when the language changes.
 */
#include "shell/windows/frmOptions.h"

#include "look/ui/LanguageFollower.h"
#include "shell/core/ShellTexts.h"

#include <algorithm>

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

// The delimiters' names, in the order of the setting's values.
constexpr const char* kFormulaDelimiterTexts[] = {"sFormulaInParentheses", "sFormulaInDollars",
                                                  "sFormulaInDoubleDollars"};

// Takes the text as UTF-8, matching the toStdString() calls in Result(), so non-Latin paths and
// hosts survive the round trip.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Controls carry their names: the language files find their texts by them.
template <class T> T* Named(T* control, const char* name) {
    // Handing back the same pointer with its concrete type lets a control be created, named and
    // stored in one expression. The name is read as Latin-1, so it should stay plain ASCII.
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

QLabel* Label(QWidget* parent, const char* name, const char* text) {
    return Named(new QLabel(QString::fromUtf8(text), parent), name);
}

} // namespace

// The options are only read, so Cancel leaves the caller's value as it was. Controls hang below
// the dialog as Qt children and are deleted with it.
TfrmOptions::TfrmOptions(const TInternetOptions& options, std::function<void()> clearHistory,
                         QWidget* parent)
    : QDialog(parent), FOptions(options) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Internet 选项"));
    auto* root = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    root->addWidget(tabs);

    // General: start page, downloads, history.
    auto* general = Named(new QWidget(tabs), "tsGeneral");
    auto* form = new QFormLayout(general);
    edStartPage = new QLineEdit(Q(options.StartPage), general);
    edStartPage->setObjectName(QStringLiteral("edStartPage"));
    // A placeholder is not part of text(): a field left empty comes back from Result() as an empty
    // string, not as "about:blank". The download folder below behaves the same way.
    edStartPage->setPlaceholderText(QStringLiteral("about:blank"));
    form->addRow(Label(general, "lbStartPage", "主页："), edStartPage);
    auto* downloadRow = new QHBoxLayout;
    edDownloadPath = new QLineEdit(Q(options.DownloadPath), general);
    edDownloadPath->setObjectName(QStringLiteral("edDownloadPath"));
    edDownloadPath->setPlaceholderText(QStringLiteral("程序目录下的 Download"));
    auto* browse = Named(new QPushButton(QStringLiteral("浏览..."), general), "btnBrowse");
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString dir =
            QFileDialog::getExistingDirectory(this, QString(), edDownloadPath->text());
        // A cancelled folder dialog returns an empty path; the check keeps the folder already
        // entered.
        if (!dir.isEmpty()) edDownloadPath->setText(dir);
    });
    downloadRow->addWidget(edDownloadPath, 1);
    downloadRow->addWidget(browse);
    form->addRow(Label(general, "lbDownloadPath", "下载目录："), downloadRow);
    cbAutoDown =
        Named(new QCheckBox(QStringLiteral("下载时不询问保存位置"), general), "cbAutoDown");
    cbAutoDown->setChecked(options.AutoDown);
    form->addRow(QString(), cbAutoDown);
    cbReopenPages = Named(new QCheckBox(QStringLiteral("启动时打开上次关闭时的网页"), general),
                          "cbReopenPages");
    cbReopenPages->setChecked(options.ReopenPages);
    form->addRow(Label(general, "lbStartup", "启动："), cbReopenPages);
    // Formulas the user inserts into a page's fields from their context menu.
    cbFormulaDelimiters = new QComboBox(general);
    cbFormulaDelimiters->setObjectName(QStringLiteral("cbFormulaDelimiters"));
    // The items say what they are in words too: a screen reader reads the box by its item.
    for (const char* key : kFormulaDelimiterTexts)
        cbFormulaDelimiters->addItem(Q(ShellMessage(key)));
    // Keeps an out-of-range setting on a real item: 7 selects index 2, -1 selects index 0.
    // Unclamped, the box would have no selection and Result() would return -1. The upper bound
    // must follow the length of kFormulaDelimiterTexts.
    cbFormulaDelimiters->setCurrentIndex(std::clamp(options.FormulaDelimiters, 0, 2));
    form->addRow(Label(general, "lbFormulaDelimiters", "插入的公式："), cbFormulaDelimiters);
    cbFormulaAsMathML =
        Named(new QCheckBox(QStringLiteral("在富文本中插入 MathML（而不是图片）"), general),
              "cbFormulaAsMathML");
    cbFormulaAsMathML->setChecked(options.FormulaAsMathML);
    form->addRow(QString(), cbFormulaAsMathML);
    edSearchURL = new QLineEdit(general);
    edSearchURL->setObjectName(QStringLiteral("edSearchURL"));
    form->addRow(Label(general, "lbSearchURL", "搜索引擎："), edSearchURL);
    btnClearHistory =
        Named(new QPushButton(QStringLiteral("删除浏览的历史记录..."), general), "btnClearHistory");
    // The callback is captured by copy because the constructor's parameter is gone by the time of
    // the click. An empty std::function would throw when called, hence the test. Cancel does not
    // undo the clearing.
    connect(btnClearHistory, &QPushButton::clicked, this, [clearHistory] {
        if (clearHistory) clearHistory();
    });
    form->addRow(Label(general, "lbHistory", "浏览历史记录："), btnClearHistory);
    tabs->addTab(general, QStringLiteral("常规"));

    // Engines: the engine of unknown hosts and the remembered ones.
    auto* engines = Named(new QWidget(tabs), "tsEngines");
    auto* engineLayout = new QVBoxLayout(engines);
    auto* defaultRow = new QHBoxLayout;
    defaultRow->addWidget(Label(engines, "lbDefaultEngine", "未记住的网站使用："));
    cbDefaultEngine = new QComboBox(engines);
    // The second argument is the value Result() returns, so the visible caption can be translated
    // freely. The order counts too: the index chosen below and the language callback both expect
    // IE at 0 and WebKit at 1.
    cbDefaultEngine->addItem(QStringLiteral("兼容模式（IE内核）"), QStringLiteral("IE"));
    cbDefaultEngine->addItem(QStringLiteral("极速模式（WebKit内核）"), QStringLiteral("Webkit"));
    // Only the exact text "Webkit" selects the second item; any other value falls back to IE, and
    // Result() then returns "IE".
    cbDefaultEngine->setCurrentIndex(options.DefaultEngine == "Webkit" ? 1 : 0);
    defaultRow->addWidget(cbDefaultEngine, 1);
    engineLayout->addLayout(defaultRow);
    engineLayout->addWidget(Label(engines, "lbEngineMemory", "已记住内核的网站："));
    lbEngineMemory = new QListWidget(engines);
    lbEngineMemory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const auto& [host, engine] : options.EngineMemory) {
        // Passing the list as parent appends the item and gives the list ownership. Host and
        // engine are also kept as separate data, so Result() need not take the shown text apart.
        auto* item = new QListWidgetItem(Q(host + "  —  " + engine), lbEngineMemory);
        item->setData(Qt::UserRole, Q(host));
        item->setData(Qt::UserRole + 1, Q(engine));
    }
    engineLayout->addWidget(lbEngineMemory, 1);
    btnRemoveHost =
        Named(new QPushButton(QStringLiteral("删除所选网站"), engines), "btnRemoveHost");
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems() returns a separate
    // list of pointers, so deleting while walking it is fine. The removal reaches the settings
    // only through Result().
    connect(btnRemoveHost, &QPushButton::clicked, this,
            [this] { qDeleteAll(lbEngineMemory->selectedItems()); });
    engineLayout->addWidget(btnRemoveHost, 0, Qt::AlignRight);
    auto* switches = Named(new QGroupBox(QStringLiteral("重新启动后生效"), engines), "gbRestart");
    auto* switchLayout = new QVBoxLayout(switches);
    cbRemoteDebugging = Named(new QCheckBox(QStringLiteral("允许远程调试（端口 9000）"), switches),
                              "cbRemoteDebugging");
    cbRemoteDebugging->setChecked(options.RemoteDebugging);
    cbSingleProcessor =
        Named(new QCheckBox(QStringLiteral("只使用第一个处理器"), switches), "cbSingleProcessor");
    cbSingleProcessor->setChecked(options.SingleProcessor);
    switchLayout->addWidget(cbRemoteDebugging);
    switchLayout->addWidget(cbSingleProcessor);
    engineLayout->addWidget(switches);
    tabs->addTab(engines, QStringLiteral("内核"));

    // Content filters of compatibility pages.
    auto* filters = Named(new QWidget(tabs), "tsFilters");
    auto* filterLayout = new QVBoxLayout(filters);
    filterLayout->addWidget(
        Label(filters, "lbFilters", "以下设置用于兼容模式（IE内核）下新打开的页面："));
    // One index links the caption table, the checkbox and the option's flag, so reordering the
    // table changes which flag a box edits.
    for (size_t i = 0; i < kContentFilterItems.size(); ++i) {
        cbFilters[i] =
            Named(new QCheckBox(QString::fromUtf8(kContentFilterItems[i].Caption), filters),
                  kContentFilterItems[i].Name);
        cbFilters[i]->setChecked(options.Filters[i]);
        filterLayout->addWidget(cbFilters[i]);
    }
    filterLayout->addStretch(1);
    tabs->addTab(filters, QStringLiteral("内容过滤"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Named(buttons->button(QDialogButtonBox::Ok), "btnOK")->setText(QStringLiteral("确定"));
    Named(buttons->button(QDialogButtonBox::Cancel), "btnCancel")->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
    // A fixed size that follows the texts of the language (see the add-to-favorites dialog):
    // the pages keep their designed room, and grow where a language needs more.
    tabs->setMinimumSize(458, 362);
    root->setSizeConstraint(QLayout::SetFixedSize);
    // Texts the language file cannot reach by a control's name come from the message list.
    FollowLanguage(this, [this](bool) {
        // Only the captions change; the selection and the item data stay, so a language change
        // does not lose a choice made in the open dialog.
        cbDefaultEngine->setItemText(0, Q(ShellMessage("sEngineIE")));
        cbDefaultEngine->setItemText(1, Q(ShellMessage("sEngineWebKit")));
        edDownloadPath->setPlaceholderText(Q(ShellMessage("sDefaultDownloadFolder")));
        for (int i = 0; i < int(std::size(kFormulaDelimiterTexts)); ++i)
            cbFormulaDelimiters->setItemText(i, Q(ShellMessage(kFormulaDelimiterTexts[i])));
    });
}

// Starting from the incoming options lets fields not overwritten below pass through unchanged.
TInternetOptions TfrmOptions::Result() const {
    TInternetOptions o = FOptions;
    o.StartPage = edStartPage->text().trimmed().toStdString();
    o.DownloadPath = edDownloadPath->text().trimmed().toStdString();
    o.AutoDown = cbAutoDown->isChecked();
    o.DefaultEngine = cbDefaultEngine->currentData().toString().toStdString();
    // The copy still holds the incoming hosts. Without clearing, two hosts with one removed in the
    // list would come back as three entries, the removed one among them.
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
    o.ReopenPages = cbReopenPages->isChecked();
    o.FormulaDelimiters = cbFormulaDelimiters->currentIndex();
    o.FormulaAsMathML = cbFormulaAsMathML->isChecked();
    return o;
}

} // namespace ovx
