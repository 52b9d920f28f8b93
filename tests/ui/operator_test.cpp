// The desktop's operator registration and go-to by dispatcher name, through
// the real dialogs.
#include "host/workstation.h"
#include "ui/tdialogregist.h"
#include "ui/tdlgperehod.h"
#include "ui/tform1.h"
#include "ui/tmain.h"
#include "ui/tnabornaimen.h"
#include "uitest.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

namespace {

// TMain is made in SetUp, once the temporary folder exists, and lives in a unique_ptr, so it is
// destroyed before dir, ws and guard.
class OperatorDesktop : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    std::unique_ptr<TMain> w;

    void SetUp() override {
        w = std::make_unique<TMain>(ws, dir.path());
        w->show();
    }
    QAction* item(const char* name) { return w->findChild<QAction*>(QLatin1String(name)); }
};

TEST_F(OperatorDesktop, RegistrationThroughTheMenuShowsTheOperator) {
    for (const char* login : {"ivanov", "petrov"}) {
        TUsers u;
        u.Login = login;
        // The first login's password is "1" and the second's "2", so only index 1 with "2" matches
        // below.
        u.PasswordHash = PasswordHash(login[0] == 'i' ? "1" : "2");
        ws.project().Users.Users.push_back(u);
    }
    QStringList listed;
    auto modal = uitest::onNextModal([&](QWidget* m) {
        auto* d = qobject_cast<TDialog_regist*>(m);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), u8("Регистрация ползователя"));
        for (int i = 0; i < d->Name_User->count(); ++i)
            listed << d->Name_User->itemText(i);
        EXPECT_EQ(d->Password_User->echoMode(), QLineEdit::Password);
        // After index 1 is accepted with its password, status panel 5 names that user, and
        // N_Unregister empties it again.
        d->Name_User->setCurrentIndex(1);
        d->Password_User->setText("2");
        d->accept();
    });
    item("N_Register")->trigger();
    EXPECT_EQ(listed, (QStringList{"ivanov", "petrov"}));
    EXPECT_EQ(w->panelText(5), u8("Оператор: petrov"));
    item("N_Unregister")->trigger();
    EXPECT_EQ(w->panelText(5), u8("Оператор: "));
}

TEST_F(OperatorDesktop, F9TypedNameAndEnterRaiseTheScheme) {
    TForm1* a = w->newScheme();
    TForm1* b = w->newScheme();
    a->scheme().name = u8("ПС Южная");
    b->scheme().name = u8("ПС Северная");
    // Each pair maps a dispatcher name to the name of a scheme window.
    ws.project().Navigation = {{u8("ТП-1"), u8("ПС Южная")}, {u8("ТП-2"), u8("ПС Северная")}};
    // The engineer edits the table through its dialog: one more row, loaded
    // from CSV, confirmed.
    QFile csv(dir.filePath("nav.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("header\r\n\xd2\xcf-1;\xcf\xd1 \xde\xe6\xed\xe0\xff\r\n\xd2\xcf-2;\xcf\xd1 "
              "\xd1\xe5\xe2\xe5\xf0\xed\xe0\xff\r\n");
    csv.close(); // "ТП-1;ПС Южная", "ТП-2;ПС Северная" in cp1251
    auto modal = uitest::onNextModal([&](QWidget* m) {
        auto* d = qobject_cast<Tnabor_naimen*>(m);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->StringGrid_nabor->rowCount(), 3); // two entries and an empty row
        d->chooseCsvFile = [&] { return dir.filePath("nav.csv"); };
        // The CSV's header line is followed by two data lines; after accept the table holds two
        // entries.
        d->BtnLoadCsv->click();
        d->accept();
    });
    item("N_Navigation")->trigger();
    ASSERT_EQ(ws.project().Navigation.size(), 2u);

    w->startRun();
    QAction* f9 = nullptr;
    // The F9 item is looked up by its shortcut among the enabled actions once run mode has
    // started.
    for (QAction* act : w->findChildren<QAction*>())
        if (act->shortcut() == QKeySequence(Qt::Key_F9) && act->isEnabled()) f9 = act;
    ASSERT_NE(f9, nullptr);
    EXPECT_EQ(f9->text(), u8("Перейти в окно"));
    // Making b active first means a successful jump shows up as a becoming active.
    w->mdiArea()->setActiveSubWindow(w->mdiArea()->subWindowList().last());
    QStringList listed;
    auto modal2 = uitest::onNextModal([&](QWidget* m) {
        auto* d = qobject_cast<TDlg_perehod*>(m);
        ASSERT_NE(d, nullptr);
        for (int i = 0; i < d->CB_Names->count(); ++i)
            listed << d->CB_Names->itemText(i);
        QLineEdit* e = d->CB_Names->lineEdit();
        e->setFocus();
        // Lower-case keys are typed one at a time; the line edit is expected to show the
        // upper-case entry "ТП-1".
        for (const QChar c : u8("тп-1")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(e, &press);
        }
        EXPECT_EQ(e->text(), u8("ТП-1"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(e, &enter);
        if (d->isVisible()) d->reject(); // Enter must have closed it already
    });
    f9->trigger();
    EXPECT_EQ(listed, (QStringList{u8("ТП-1"), u8("ТП-2")}));
    EXPECT_EQ(w->activeScheme(), a);
    w->returnToEdit();
}

} // namespace
