/*
 * Shows a splash-style window with a fixed text while the workstation opens a project, driven only
 * by the workstation's projectAboutToOpen and projectOpened signals. The window is owned by this
 * object through window_ and has no parent widget. On the first open only, a main window that is
 * visible is hidden, and it is shown again when that open ends.
 */
#include "ui/loadingwindow.h"

#include "host/workstation.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace kordan::ui {

LoadingWindow::LoadingWindow(Workstation& ws, QWidget* mainWindow)
    : QObject(mainWindow), window_(std::make_unique<QWidget>(nullptr, Qt::SplashScreen)), main_(mainWindow) {
    setObjectName(QStringLiteral("LoadingWindow"));
    window_->setObjectName(QStringLiteral("Loading"));
    window_->setWindowTitle(kText);
    auto* label = new QLabel(kText, window_.get());
    label->setObjectName(QStringLiteral("LoadingText"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSize(f.pointSize() + 4);
    label->setFont(f);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(32, 24, 32, 24);
    layout->addWidget(label);
    connect(&ws, &Workstation::projectAboutToOpen, this, &LoadingWindow::opening);
    connect(&ws, &Workstation::projectOpened, this, &LoadingWindow::opened);
}

LoadingWindow::~LoadingWindow() = default;

void LoadingWindow::opening() {
    window_->adjustSize();
    if (QScreen* s = QGuiApplication::primaryScreen())
        window_->move(s->availableGeometry().center() - window_->rect().center());
    window_->show();
    window_->raise();
    window_->repaint(); // the open runs before the event loop would paint it
    // first_ limits hiding to the first open; mainHidden_ records whether opened must bring the
    // main window back, so a main window that was already hidden stays hidden.
    if (first_ && main_ && main_->isVisible()) {
        main_->hide();
        mainHidden_ = true;
    }
}

void LoadingWindow::opened() {
    window_->hide();
    first_ = false;
    if (mainHidden_ && main_) main_->show();
    mainHidden_ = false;
}

} // namespace kordan::ui
