// The OPC item browser: one modal window that connects to the server named
// by the caller, shows its branches and the items of the chosen branch, and
// hands back the item the user picked. The program loads this library for
// each call and unloads it afterwards: nothing here outlives a call except
// the chosen item text, which the caller copies.
//
// Nothing may be thrown across the C boundary, and the library works with
// texts in the Windows Cyrillic code page on both sides.
#include "acquisition/opcconnection.h"
#include "acquisition/opcendpoint.h"
#include "common/cp1251.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tagpicker {

namespace {

const QString kCaption = QStringLiteral("Выбор ОРС-тэга. ОРС-сервер ");
const QString kNoServer = QStringLiteral("Не выбран ОРС-сервер!");
const QString kLeafs = QStringLiteral("ОРС-тэги (Leafs)");
// A looping or endless address space must not keep the window from opening.
constexpr int kMaxDepth = 64;

// The returned pointer points into this array, so it stays readable after EditOPCConnection
// returns; each call clears it first, and every early return hands back its empty contents.
QByteArray g_result; // the chosen item, valid until the next call or unload

// The server list is filled the first time it drops down.
class ServerCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Fills the list from the local server names only while every entry is blank, so the first
    // drop-down loads them and later ones reuse them; the typed text is saved before clear() and
    // put back afterwards, since clearing would lose it.
    void showPopup() override {
        bool blank = true;
        for (int i = 0; i < count(); ++i)
            if (!itemText(i).trimmed().isEmpty()) blank = false;
        if (blank) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            const QString text = currentText();
            clear();
            // The servers of this computer, whatever computer is browsed.
            addItems(kordan::opc::localServerNames());
            setEditText(text);
            QGuiApplication::restoreOverrideCursor();
        }
        QComboBox::showPopup();
    }
};

// Maps the server status code to a word; any code other than 1 to 5 reads Unknown.
QString stateText(uint8_t s) {
    switch (s) {
    case 1: return QStringLiteral("Running");
    case 2: return QStringLiteral("Failed");
    case 3: return QStringLiteral("No configuration");
    case 4: return QStringLiteral("Suspended");
    case 5: return QStringLiteral("Test");
    }
    return QStringLiteral("Unknown");
}

} // namespace

// The form that edit fills in, shows modally and reads chosen from; the widget members are public
// so edit can preset the server and the computer.
class TForm1 : public QDialog {
public:
    TForm1() {
        setObjectName(QStringLiteral("TagPickerForm"));
        setWindowTitle(kCaption);
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        auto named = [this](auto* w, const char* name) {
            w->setObjectName(QLatin1String(name));
            return w;
        };
        Name_Comp = named(new QLabel(this), "Name_Comp");
        ServerCombo_ = named(new ServerCombo(this), "ServerCombo");
        ServerCombo_->setEditable(true);
        // This one blank item is what makes ServerCombo::showPopup load the server list on the
        // first drop-down.
        ServerCombo_->addItem(QStringLiteral(" "));
        bConnect = named(new QPushButton(QStringLiteral("Connect"), this), "bConnect");
        // Stays hidden; connecting happens through connectServer, which edit calls.
        bConnect->hide();
        BitBtn1 = named(new QPushButton(QStringLiteral("Выбрать"), this), "BitBtn1");
        BitBtn1->setDefault(true);
        TreeView1 = named(new QTreeWidget(this), "TreeView1");
        TreeView1->setHeaderHidden(true);
        TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ListBox1 = named(new QListWidget(this), "ListBox1");
        Label_tag = named(new QLabel(this), "Label_tag");
        Label_tag->setTextInteractionFlags(Qt::TextSelectableByMouse);
        LServer = named(new QLabel(this), "LServer");
        LVersion = named(new QLabel(this), "LVersion");
        LState = named(new QLabel(this), "LState");
        LInfo = named(new QLabel(this), "LInfo");

        auto* top = new QGridLayout;
        top->addWidget(new QLabel(QStringLiteral("Имя компьютера:"), this), 0, 0);
        top->addWidget(Name_Comp, 0, 1);
        top->addWidget(new QLabel(QStringLiteral("OPC-сервер"), this), 1, 0);
        top->addWidget(ServerCombo_, 1, 1);
        top->addWidget(bConnect, 1, 2);
        int row = 2;
        const std::pair<const char*, QLabel*> labels[] = {
            {"Сервер", LServer}, {"Версия", LVersion}, {"Состояние", LState}, {"Информация", LInfo}};
        for (auto [text, label] : labels) {
            top->addWidget(new QLabel(QString::fromUtf8(text), this), row, 0);
            top->addWidget(label, row++, 1);
        }
        auto* left = new QVBoxLayout;
        left->addWidget(new QLabel(QStringLiteral("Папки (Branches)"), this));
        left->addWidget(TreeView1);
        auto* right = new QVBoxLayout;
        right->addWidget(new QLabel(kLeafs, this));
        right->addWidget(ListBox1);
        auto* lists = new QHBoxLayout;
        lists->addLayout(left);
        lists->addLayout(right);
        auto* chosen = new QHBoxLayout;
        chosen->addWidget(new QLabel(QStringLiteral("Вы выбрали тэг:"), this));
        chosen->addWidget(Label_tag, 1);
        chosen->addWidget(BitBtn1);
        auto* all = new QVBoxLayout(this);
        all->addLayout(top);
        all->addLayout(lists, 1);
        all->addLayout(chosen);
        resize(640, 480);

        // Selecting a branch refills the item list; clicking an item and moving the current row
        // both update chosen, so a choice made with the keyboard counts too.
        connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* n) { nodeSelected(n); });
        connect(ListBox1, &QListWidget::itemClicked, this, [this] { listClicked(); });
        connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { listClicked(); });
        // The connection is dropped before accept, so it is closed by the time exec returns;
        // chosen keeps the text.
        connect(BitBtn1, &QPushButton::clicked, this, [this] {
            disconnectServer();
            accept();
        });
    }
    // Closes a connection that is still open when the window is cancelled or edit returns early.
    ~TForm1() override { disconnectServer(); }

    // Connects to the server in ServerCombo on the computer in Name_Comp;
    // false and *error when it cannot.
    bool connectServer(QString* error) {
        // Any earlier connection and its tree are dropped first, so a repeated call starts from an
        // empty view.
        disconnectServer();
        conn_ = std::make_unique<kordan::opc::OpcConnection>();
        if (!conn_->open(Name_Comp->text(), ServerCombo_->currentText(), error)) {
            // On failure conn_ is reset, so nodeSelected and buildTree find no connection.
            conn_.reset();
            return false;
        }
        server_ = ServerCombo_->currentText();
        onConnect();
        return true;
    }

    QString chosen;

private:
    void onConnect() {
        LServer->setText(server_);
        QString error;
        // A failed status query still lets the tree be built; its error text is shown as the
        // state.
        if (const auto s = conn_->status(&error)) {
            LState->setText(stateText(s->state));
            LInfo->setText(s->vendor);
            // Only what the server reports: its own version, no protocol label of ours.
            LVersion->setText(QStringLiteral("%1.%2.%3").arg(s->major).arg(s->minor).arg(s->build));
        } else {
            LState->setText(error);
        }
        // The root carries an empty branch id, which is the id browsed both for its sub-branches
        // and for its items.
        auto* root = new QTreeWidgetItem(TreeView1, {QStringLiteral("Root")});
        root->setData(0, Qt::UserRole, QString());
        root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        buildTree(root, {QString()});
        // Making the root current fires currentItemChanged, so the root's items are listed at
        // once.
        if (TreeView1->topLevelItemCount() > 0) {
            TreeView1->setCurrentItem(root);
            root->setExpanded(true);
        }
    }

    // `path`: the branch ids from the root down to `parent`, to stop at a
    // branch that contains itself somewhere below.
    void buildTree(QTreeWidgetItem* parent, QStringList path) {
        // Stops beyond kMaxDepth levels or without a connection; path.last() is the branch whose
        // children are read.
        if (path.size() > kMaxDepth || !conn_) return;
        QString error;
        const auto r = conn_->browse(kordan::opc::BrowseReq{path.last(), 1}, &error);
        if (!r) return; // a branch the server refuses is shown without children
        for (const kordan::opc::BrowseEntry& e : r->entries) {
            auto* node = new QTreeWidgetItem(parent, {e.name});
            node->setData(0, Qt::UserRole, e.id);
            node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
            // A branch already on the path is shown but not descended into, e.g. with path {"",
            // "A"} an entry "A" gets its node and no children, which ends the loop.
            if (path.contains(e.id)) continue;
            buildTree(node, path + QStringList{e.id});
        }
    }

    void nodeSelected(QTreeWidgetItem* node) {
        if (!node || !conn_ || !conn_->isOpen()) return;
        QString error;
        // The list is cleared even when the browse fails, so a refused branch shows no items
        // rather than the previous ones.
        const auto r = conn_->browse(kordan::opc::BrowseReq{node->data(0, Qt::UserRole).toString(), 2}, &error);
        ListBox1->clear();
        if (!r) return;
        for (const kordan::opc::BrowseEntry& e : r->entries)
            ListBox1->addItem(e.accessPath.isEmpty() ? e.id : e.accessPath + QStringLiteral("//") + e.id);
    }

    void listClicked() {
        // Nothing changes when no row is current, e.g. after the list has been cleared.
        QListWidgetItem* it = ListBox1->currentItem();
        if (!it) return;
        Label_tag->setText(it->text());
        chosen = it->text();
    }

    void disconnectServer() {
        // Clears the tree, the list and the status labels only when a connection existed; chosen
        // and Label_tag are kept.
        if (!conn_) return;
        conn_.reset();
        TreeView1->clear();
        ListBox1->clear();
        for (QLabel* l : {LServer, LVersion, LState, LInfo})
            l->clear();
    }

public:
    QLabel* Name_Comp;
    ServerCombo* ServerCombo_;
    QPushButton* bConnect;
    QPushButton* BitBtn1;
    QTreeWidget* TreeView1;
    QListWidget* ListBox1;
    QLabel* Label_tag;
    QLabel *LServer, *LVersion, *LState, *LInfo;

private:
    std::unique_ptr<kordan::opc::OpcConnection> conn_;
    QString server_;
};

static const char* edit(const char* serverArg, const char* computerArg) {
    g_result.clear();
    // Without a QApplication no window can be shown, so the call returns empty at once.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return g_result.constData();
    // Null arguments are taken as empty texts.
    const QString server = kordan::fromCp1251(QByteArrayView(serverArg ? serverArg : ""));
    const QString computer = kordan::fromCp1251(QByteArrayView(computerArg ? computerArg : ""));
    TForm1 form;
    form.setWindowTitle(kCaption + server);
    form.ServerCombo_->setEditText(server);
    form.Name_Comp->setText(computer);
    // An empty server name only produces a warning; the form is never shown.
    if (server.isEmpty()) {
        QMessageBox::warning(nullptr, QString(), kNoServer);
        return g_result.constData();
    }
    QString error;
    // A connection failure is reported with the server, the computer when one is given, and the
    // error text, and nothing is chosen.
    if (!form.connectServer(&error)) {
        QMessageBox::warning(nullptr, QString(),
                             QStringLiteral("Нет связи с ОРС-сервером ") + server +
                                 (computer.isEmpty() ? QString() : QStringLiteral(" на компьютере ") + computer) +
                                 QStringLiteral(": ") + error);
        return g_result.constData();
    }
    // The form is centred on the primary screen's available area when there is one.
    if (QScreen* s = QGuiApplication::primaryScreen())
        form.move(s->availableGeometry().center() - form.rect().center());
    // Closing the window instead of pressing the button leaves the result empty.
    if (form.exec() == QDialog::Accepted) g_result = kordan::toCp1251(form.chosen);
    return g_result.constData();
}

} // namespace tagpicker

extern "C" __attribute__((visibility("default"))) const char* EditOPCConnection(const char* server,
                                                                                const char* computer) {
    // Any exception ends in an empty result, the same as a cancelled choice.
    try {
        return tagpicker::edit(server, computer);
    } catch (...) {
        tagpicker::g_result.clear();
        return tagpicker::g_result.constData();
    }
}
