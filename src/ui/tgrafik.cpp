/*
 * TGrafik mirrors TrendService::windowList() as check items. fill rebuilds the list on
 * windowListChanged, and each user toggle writes checked back into the entry at the same row.
 * installTrends creates the window and adds a Ctrl+G application shortcut that shows it for the
 * active scheme. It also sets the service's render and askSaveFile callbacks and clears them when
 * the main window is destroyed.
 */
#include "ui/tgrafik.h"

#include "model/schemes/scheme.h"
#include "trends/trendservice.h"
#include "ui/tform1.h"
#include "ui/tmain.h"
#include "ui/widgets/chartpainter.h"
#include "ui/widgets/objectwidget.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordan::ui {

TGrafik::TGrafik(TrendService& trends, QWidget* parent) : QDialog(parent), trends_(trends) {
    setObjectName(QStringLiteral("Grafik"));
    setWindowTitle(QStringLiteral("График изменения значений переменных во времени"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Список переменных потенциометров"), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("CheckListBox1"));
    lay->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    auto* show = new QPushButton(QStringLiteral("Показать переменные"), this);
    auto* hideButton = new QPushButton(QStringLiteral("Скрыть график"), this);
    buttons->addWidget(show);
    buttons->addWidget(hideButton);
    lay->addLayout(buttons);
    connect(show, &QPushButton::clicked, this, [this] { showVariables(); });
    connect(hideButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(&trends_, &TrendService::windowListChanged, this, [this] { fill(); });
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // setCheckState during fill emits itemChanged; the flag keeps those signals from being
        // written back into the service.
        if (filling_) return;
        const int row = list_->row(item);
        auto& items = trends_.windowList();
        // Rows line up with windowList indexes because fill adds the items in list order; a row
        // outside the list is ignored.
        if (row >= 0 && row < int(items.size())) items[size_t(row)].checked = item->checkState() == Qt::Checked;
    });
    fill();
}

void TGrafik::fill() {
    filling_ = true;
    list_->clear();
    for (const TrendService::ListItem& i : trends_.windowList()) {
        auto* item = new QListWidgetItem(i.name, list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(i.checked ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

void TGrafik::showVariables() {
    trends_.showVariables();
}

void TGrafik::showFor(const Scheme* active) {
    // With no active scheme the window is shown with its checks unchanged.
    if (active) trends_.checkFromScheme(active);
    show();
    raise();
}

void TGrafik::closeEvent(QCloseEvent* e) {
    // The window is only ever hidden: its list lives as long as the main window.
    e->ignore();
    hide();
}

TGrafik* installTrends(TMain& main, TrendService& trends) {
    auto* window = new TGrafik(trends, &main);
    // The menu item of the window is not shown; its short-cut works.
    auto* a = new QAction(QStringLiteral("График изменения значений"), &main);
    a->setObjectName(QStringLiteral("N_Grafik"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    // An application-wide context lets the key work from any window of the program, even though
    // the action appears in no menu.
    a->setShortcutContext(Qt::ApplicationShortcut);
    main.addAction(a);
    QObject::connect(a, &QAction::triggered, window, [&main, window] {
        TForm1* f = main.activeScheme();
        window->showFor(f ? &f->scheme() : nullptr);
    });
    // The picture size comes from the object's Width and Height, or the class default when absent,
    // and is clamped to 1..8000. For example, a Width of 0 becomes 1 and 12000 becomes 8000.
    trends.render = [](SchemeObject& chart) {
        const QSize def = defaultObjectSize(chart.className());
        const int w = chart.has(u"Width") ? int(chart.integer(u"Width")) : def.width();
        const int h = chart.has(u"Height") ? int(chart.integer(u"Height")) : def.height();
        return renderChart(chart, QSize(qBound(1, w, 8000), qBound(1, h, 8000)));
    };
    trends.askSaveFile = [&main](const QString& proposed) {
        return QFileDialog::getSaveFileName(&main, QString(), proposed,
                                            QStringLiteral("Рисунок (*.bmp);;Метафайл (*.wmf *.emf)"));
    };
    // Both callbacks capture the main window by reference, so they are cleared when it is
    // destroyed rather than left pointing at a deleted window.
    QObject::connect(&main, &QObject::destroyed, &trends, [&trends] {
        trends.render = nullptr;
        trends.askSaveFile = nullptr;
    });
    return window;
}

} // namespace kordan::ui
