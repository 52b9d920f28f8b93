/*
 * Shows the alarm engine's display list as a list view under a fixed header. The model keeps no
 * rows of its own: it reads each row from engine_.displayList() and is reset whenever the engine
 * emits displayChanged. The delegate paints each row as a 16-pixel line in the alarm's colours.
 * The window adds the acknowledge buttons and a 500 ms blink timer that runs only while
 * anyUnacknowledged() is true. Its placement is copied into the shared settings on every move or
 * resize, except while showStored is applying the stored one.
 */
#include "ui/tformalarm.h"

#include "alarms/alarmengine.h"
#include "model/schemes/colors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace kordan::ui {

namespace {
// sizeHint returns this height for every row, so with setUniformItemSizes the view can lay out all
// lines from one measurement.
constexpr int kItemHeight = 16;
constexpr int kFontPixels = 13;
constexpr int kEntryRole = Qt::UserRole + 1; // row number in the display list
} // namespace

// ------------------------------------------------------------------ model

AlarmListModel::AlarmListModel(AlarmEngine& engine, QObject* parent) : QAbstractListModel(parent), engine_(engine) {
    // Any change in the engine resets the whole model, so rowCount and data are read from the
    // engine again.
    connect(&engine_, &AlarmEngine::displayChanged, this, &AlarmListModel::reset);
}

// An empty begin/end pair is enough: the model holds nothing to change, and announcing a reset
// makes the views re-query everything.
void AlarmListModel::reset() {
    beginResetModel();
    endResetModel();
}

int AlarmListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a child row, and a flat list has none.
    return parent.isValid() ? 0 : int(engine_.displayList().size());
}

QVariant AlarmListModel::data(const QModelIndex& index, int role) const {
    // Guards against an index left over from a longer list that the view still holds before the
    // reset arrives.
    if (!index.isValid() || index.row() >= int(engine_.displayList().size())) return {};
    const TAlarm_Out& a = engine_.displayList()[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // Bold == 1 selects the bold variant of the line text; any other value gives the plain
        // one.
        return a.Bold == 1 ? AlarmEngine::boldLineText(a) : AlarmEngine::lineText(a);
    case kEntryRole:
        return index.row();
    default:
        return {};
    }
}

// ------------------------------------------------------------------ drawing

void AlarmLineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Only rows of an AlarmListModel can be drawn, because the style fields come from its engine;
    // rows of other models stay blank.
    const auto* model = qobject_cast<const AlarmListModel*>(index.model());
    if (!model) return;
    const TAlarm_Out& a = model->engine().displayList()[size_t(index.row())];
    p->save();
    QFont font = option.font;
    font.setPixelSize(kFontPixels);
    QColor back = option.palette.color(QPalette::Base);
    QColor text = option.palette.color(QPalette::Text);
    // Order of precedence: selection colours first, then the alarm's own style overrides them,
    // then held lines turn grey, then blinking swaps whatever pair is left. For example, a styled
    // unacknowledged alarm in the on phase is drawn with its font colour as background.
    if (option.state & QStyle::State_Selected) {
        back = option.palette.color(QPalette::Highlight);
        text = option.palette.color(QPalette::HighlightedText);
    }
    if (a.UseStyle == 1) {
        back = colorToQColor(a.BackColor);
        text = colorToQColor(a.FontColor);
        font.setBold(a.Bold == 1);
    }
    if (a.Held) text = QColor(Qt::gray); // cleared, waiting for its acknowledgement
    // Only lines still active and waiting for acknowledgement invert; held ones stay grey and
    // steady.
    if (a.NeedsAck && !a.Held && blinkPhase) std::swap(back, text);
    p->fillRect(option.rect, back);
    p->setFont(font);
    p->setPen(text);
    // Indented by 2 pixels and kept to one top-aligned line so the text fits the fixed 16-pixel
    // row.
    p->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                index.data(Qt::DisplayRole).toString());
    p->restore();
}

QSize AlarmLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Width is left to the style; only the height is fixed.
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
}

// ------------------------------------------------------------------ window

TFormAlarm::TFormAlarm(AlarmEngine& engine, AlarmWindowSettings& geometry, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), engine_(engine), geometry_(geometry),
      header_(new QHeaderView(Qt::Horizontal, this)), list_(new QListView(this)),
      model_(new AlarmListModel(engine, this)), delegate_(new AlarmLineDelegate(this)),
      ack_(new QPushButton(QStringLiteral("Квитировать"), this)),
      ackAll_(new QPushButton(QStringLiteral("Квитировать все"), this)), blink_(new QTimer(this)) {
    setObjectName(QStringLiteral("FormAlarm"));
    setWindowTitle(QStringLiteral("Алармы"));
    resize(560, 240);

    // The header has no rows of its own: a model with the three section titles.
    auto* headerModel = new QStandardItemModel(0, 3, header_);
    // The section widths below (120 time, 70 priority, the rest for the message) only label the
    // list; the list lines are drawn whole across the row.
    headerModel->setHorizontalHeaderLabels(
        {QStringLiteral("Время"), QStringLiteral("Приоритет"), QStringLiteral("Сообщение")});
    header_->setObjectName(QStringLiteral("HeaderControl1"));
    header_->setModel(headerModel);
    header_->setSectionResizeMode(QHeaderView::Fixed);
    header_->setStretchLastSection(true);
    header_->resizeSection(0, 120);
    header_->resizeSection(1, 70);

    list_->setObjectName(QStringLiteral("ListBox1"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The filter catches Space on the list so it acknowledges instead of reaching the view.
    list_->installEventFilter(this);

    ack_->setObjectName(QStringLiteral("BtnAck"));
    ack_->setToolTip(QStringLiteral("Квитировать выбранный аларм (Пробел)"));
    ackAll_->setObjectName(QStringLiteral("BtnAckAll"));
    connect(ack_, &QPushButton::clicked, this, &TFormAlarm::acknowledgeSelected);
    connect(ackAll_, &QPushButton::clicked, this, &TFormAlarm::acknowledgeAll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ack_);
    buttons->addWidget(ackAll_);
    auto* layout = new QVBoxLayout(this);
    // Only a 4-pixel bottom margin, so the header sits flush on the list.
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    // 500 ms per phase makes a full blink cycle one second.
    blink_->setInterval(500);
    connect(blink_, &QTimer::timeout, this, [this] {
        delegate_->blinkPhase = !delegate_->blinkPhase;
        // Only the viewport is repainted; the model's data is unchanged.
        list_->viewport()->update();
    });
    // The buttons and the blink timer follow the same engine signal as the model.
    connect(&engine_, &AlarmEngine::displayChanged, this, &TFormAlarm::updateButtons);
    updateButtons();
}

void TFormAlarm::updateButtons() {
    // The timer is started only when it is not already running, so repeated displayChanged signals
    // do not restart the blink phase.
    const bool waiting = engine_.anyUnacknowledged();
    ack_->setEnabled(waiting);
    ackAll_->setEnabled(waiting);
    if (waiting && !blink_->isActive()) blink_->start();
    if (!waiting) {
        blink_->stop();
        // The phase is reset so the next blinking period starts in the normal colours.
        delegate_->blinkPhase = false;
    }
}

void TFormAlarm::showStored() {
    // setGeometry triggers move and resize events; placing_ keeps storeGeometry from writing while
    // the stored values are applied. A zero width or height means nothing is stored, and the
    // current size is kept.
    placing_ = true;
    if (geometry_.Width > 0 && geometry_.Height > 0)
        setGeometry(geometry_.Left, geometry_.Top, geometry_.Width, geometry_.Height);
    placing_ = false;
    show();
    raise();
}

void TFormAlarm::storeGeometry() {
    // Nothing is written while hidden or while placing, so only placements made by the user end up
    // in the settings.
    if (placing_ || !isVisible()) return;
    const QRect g = geometry();
    geometry_.Left = g.left();
    geometry_.Top = g.top();
    geometry_.Width = g.width();
    geometry_.Height = g.height();
}

void TFormAlarm::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    storeGeometry();
}

void TFormAlarm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    storeGeometry();
}

bool TFormAlarm::eventFilter(QObject* o, QEvent* e) {
    // Space is consumed (returns true) so the list does not also act on it.
    if (o == list_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
        acknowledgeSelected();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void TFormAlarm::acknowledgeSelected() {
    // Rows of the view are rows of the display list, so the current row is passed straight to the
    // engine.
    const QModelIndex i = list_->currentIndex();
    if (i.isValid()) engine_.acknowledge(i.row());
}

void TFormAlarm::acknowledgeAll() {
    engine_.acknowledgeAll();
}

} // namespace kordan::ui
