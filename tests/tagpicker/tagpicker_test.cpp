// The item browser library, loaded with QLibrary as the program loads it and
// driven through its window; the OPC server is the independent peer of
// tests/support, running in a thread of its own.
#include "common/cp1251.h"
#include "support/opcpeer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLibrary>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using opcpeer::OpcPeerServer;
using opcpeer::PV;

namespace {

// Hands back the application that already runs, otherwise creates one; argc and argv are static
// because QApplication keeps referring to them for as long as it lives, and the new application is
// never deleted, so later tests reuse it.
QApplication* app() {
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return a;
    static int argc = 1;
    static char name[] = "test_tagpicker";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

using EditFn = const char* (*)(const char*, const char*);

// Each test loads the library afresh, resolves its one entry point and talks to it only through
// call(). The window the library opens is modal, and call() returns only once it has closed, so a
// test queues its driver with onModal() before calling.
class TagPickerTest : public ::testing::Test {
protected:
    // Declared first so the application exists before the library and its widgets are used.
    QApplication* a = app();
    QTemporaryDir runtime;
    QLibrary lib{QStringLiteral(KORDAN_TAGPICKER)};
    EditFn edit = nullptr;
    // Compared whole at the end of a test, so the order of the entries counts as much as their
    // text.
    QStringList seen; // what the driver saw

    void SetUp() override {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        ASSERT_TRUE(lib.load()) << qPrintable(lib.errorString());
        // resolve() gives null for a missing symbol; the assertion ends the test before anything
        // calls through a null pointer.
        edit = reinterpret_cast<EditFn>(lib.resolve("EditOPCConnection"));
        ASSERT_TRUE(edit);
    }
    void TearDown() override { lib.unload(); }

    // Runs `drive` on the first modal window that shows up (bounded wait).
    void onModal(std::function<void(QWidget*)> drive) {
        // The timer and the clock live on the heap because the lambda outlives onModal(); both go
        // once a window is found or 5000 ms have passed.
        auto* timer = new QTimer;
        auto* clock = new QElapsedTimer;
        clock->start();
        QObject::connect(timer, &QTimer::timeout, [=, this] {
            QWidget* w = QApplication::activeModalWidget();
            // No modal window yet and still inside the 5000 ms: try again on the next 10 ms tick.
            if (!w && clock->elapsed() < 5000) return;
            // Stopped before drive runs, so drive runs at most once even when it spins event loops
            // of its own.
            timer->stop();
            timer->deleteLater();
            delete clock;
            if (!w) {
                // An entry the test never expects, so its comparison of `seen` fails instead of
                // hanging.
                seen << "no window";
                return;
            }
            drive(w);
        });
        timer->start(10);
    }
    QString call(const QString& server, const QString& computer = QString()) {
        // An empty computer name still passes a valid pointer, since an empty QByteArray's
        // constData() points at a terminating zero.
        const QByteArray s = kordan::toCp1251(server), c = kordan::toCp1251(computer);
        const char* r = edit(s.constData(), c.constData());
        return kordan::fromCp1251(QByteArrayView(r)); // copied before the library goes
    }
    static void fill(OpcPeerServer& p) {
        p.set("Plant.U", PV::D(1));
        p.set(QStringLiteral("Plant.Ток"), PV::D(2));
        p.set("Plant.Breaker", PV::B(true));
        p.items["Plant.Breaker"].accessPath = "Line1";
        p.set("Top", PV::I(0));
        // With this data the root lists "Top", and Plant lists its four items with the access path
        // written before the name and "//" between them.
        p.branchLoops << "Plant"; // Plant lists itself as a child: a looping tree
    }
};

QStringList texts(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

void clickRow(QListWidget* l, int row) {
    l->setCurrentRow(row);
    // setCurrentRow() alone emits no itemClicked, so the signal is raised by hand as a mouse click
    // would raise it.
    emit l->itemClicked(l->item(row));
}

} // namespace

TEST_F(TagPickerTest, NoServerNameGivesAMessageAndNothing) {
    // Only one modal window is expected here, the message box; anything else records "not a
    // message box".
    onModal([this](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        seen << (box ? box->text() : QStringLiteral("not a message box"));
        w->close();
    });
    EXPECT_EQ(call(""), "");
    EXPECT_EQ(seen, QStringList{QStringLiteral("Не выбран ОРС-сервер!")});
}

TEST_F(TagPickerTest, BrowsesBranchesAndPicksTheClickedItem) {
    opcpeer::PeerHost peer({"Peer.T"}, &fill);
    ASSERT_TRUE(peer.listenLocal());
    onModal([this](QWidget* w) {
        seen << w->windowTitle();
        auto* tree = w->findChild<QTreeWidget*>("TreeView1");
        auto* list = w->findChild<QListWidget*>("ListBox1");
        QTreeWidgetItem* root = tree->topLevelItem(0);
        // Following the first child twice shows that the looping branch stops one level below
        // Plant instead of recursing.
        seen << root->text(0) + " > " + root->child(0)->text(0) + " > " + root->child(0)->child(0)->text(0);
        seen << QString::number(root->child(0)->child(0)->childCount()) + " children under the loop";
        seen << texts(list).join(", ");
        tree->setCurrentItem(root->child(0));
        seen << texts(list).join(", ");
        seen << w->findChild<QLabel*>("LServer")->text() + " | " + w->findChild<QLabel*>("LVersion")->text() + " | " +
                    w->findChild<QLabel*>("LState")->text() + " | " + w->findChild<QLabel*>("LInfo")->text();
        // Row 2 of Plant's list is "Plant.Ток", so that is both the label's text and what call()
        // returns.
        clickRow(list, 2);
        seen << w->findChild<QLabel*>("Label_tag")->text();
        w->findChild<QPushButton*>("BitBtn1")->click();
    });
    EXPECT_EQ(call("Peer.T"), QStringLiteral("Plant.Ток"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Выбор ОРС-тэга. ОРС-сервер Peer.T"), "Root > Plant > Loop",
                                 "0 children under the loop", "Top", QStringLiteral("Line1//Plant.Breaker, Plant.U, Plant.Ток"),
                                 "Peer.T | 2.5.7 | Running | Peer Vendor", QStringLiteral("Plant.Ток")}));
}

TEST_F(TagPickerTest, WaysOfLeavingTheWindow) {
    opcpeer::PeerHost peer({"Peer.T"}, &fill);
    ASSERT_TRUE(peer.listenLocal());
    struct Case {
        const char* what;
        int clickRow; // -1: none
        bool choose;  // "Выбрать", else the title-bar close
        QString result;
    } cases[] = {
        {"an item with an access path", 0, true, "Line1//Plant.Breaker"},
        {"closed by its title bar after a click", 1, false, ""},
        {"chosen without a click", -1, true, ""},
    };
    for (const Case& c : cases) {
        // c is taken by reference; call() returns only after drive has run, so c is still the
        // current case.
        onModal([&c](QWidget* w) {
            auto* tree = w->findChild<QTreeWidget*>("TreeView1");
            // Every case first selects Plant, whose row 0 is the item with the access path and row
            // 1 "Plant.U".
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            if (c.clickRow >= 0) clickRow(w->findChild<QListWidget*>("ListBox1"), c.clickRow);
            if (c.choose) w->findChild<QPushButton*>("BitBtn1")->click();
            else w->close();
        });
        EXPECT_EQ(call("Peer.T"), c.result) << c.what;
    }
}

TEST_F(TagPickerTest, AnUnreachableServerShowsWhyAndNoBrowser) {
    onModal([this](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        seen << (box ? box->text().section(':', 0, 0) : QStringLiteral("browser shown"));
        w->close();
    });
    // Port 1 on the local host has no OPC server, so the library shows a message box and never
    // opens the browser.
    EXPECT_EQ(call("Nobody.Here", "127.0.0.1:1"), "");
    EXPECT_EQ(seen, QStringList{QStringLiteral("Нет связи с ОРС-сервером Nobody.Here на компьютере 127.0.0.1")});
}

TEST_F(TagPickerTest, AnEndlessTreeStopsAtDepth64) {
    opcpeer::PeerHost peer({"Peer.T"}, [](OpcPeerServer& p) { p.endless = true; });
    ASSERT_TRUE(peer.listenLocal());
    onModal([this](QWidget* w) {
        // Follows first children from the top-level item down to a leaf and counts the steps.
        QTreeWidgetItem* node = w->findChild<QTreeWidget*>("TreeView1")->topLevelItem(0);
        int depth = 0;
        while (node->childCount() > 0) {
            node = node->child(0);
            ++depth;
        }
        seen << QString::number(depth);
        w->close();
    });
    EXPECT_EQ(call("Peer.T"), "");
    EXPECT_EQ(seen, QStringList{"64"});
}
