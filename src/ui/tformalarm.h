#pragma once
// The alarm window "Алармы": a tool window that stays on top, with a header
// (time, priority, message) over the alarm engine's display list, drawn one
// 16-pixel line per alarm in the alarm's own colours when it asks for them.
// Alarms waiting for acknowledgement blink; those already cleared are grey.
#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

class QHeaderView;
class QListView;
class QPushButton;
class QTimer;

namespace kordan {
class AlarmEngine;
struct AlarmWindowSettings;
} // namespace kordan

namespace kordan::ui {

// The display list as a model: one row per entry, the line text as display role.
class AlarmListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AlarmListModel(AlarmEngine& engine, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    AlarmEngine& engine() const { return engine_; }
    void reset();

private:
    AlarmEngine& engine_;
};

class AlarmLineDelegate : public QStyledItemDelegate {
public:
    explicit AlarmLineDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool blinkPhase = false; // on: unacknowledged lines are drawn inverted
};

class TFormAlarm : public QWidget {
    Q_OBJECT
public:
    // geometry: the stored placement (read when shown, written when moved or sized).
    TFormAlarm(AlarmEngine& engine, AlarmWindowSettings& geometry, QWidget* parent = nullptr);

    QListView* list() const { return list_; }
    AlarmListModel* model() const { return model_; }
    // Shows the window where the project placed it.
    void showStored();
    // "Квитировать" (the selected line) and "Квитировать все".
    void acknowledgeSelected();
    void acknowledgeAll();

protected:
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void storeGeometry();
    void updateButtons();

    AlarmEngine& engine_;
    AlarmWindowSettings& geometry_;
    QHeaderView* header_;
    QListView* list_;
    AlarmListModel* model_;
    AlarmLineDelegate* delegate_;
    QPushButton* ack_;
    QPushButton* ackAll_;
    QTimer* blink_;
    bool placing_ = false;
};

} // namespace kordan::ui
