/*
 * Two dialogs edit the project's alarm definitions. TAlarm_edit_dialog works straight on the
 * caller's vector of TAlarm_Type. Add, delete and edit change that vector at once, and refill
 * rebuilds the list from it; only the show-at-start flag waits for OK. One definition is edited
 * through the editDefinition hook or through a TProperty_alarm_dialog, whose edit() fills the
 * fields, runs modally and writes back only on OK. The colours live as integers in backColor_ and
 * fontColor_, are shown in two sample frames, and the chooseColor hook can replace QColorDialog.
 */
#include "ui/talarmdialogs.h"

#include "model/schemes/colors.h"
#include "ui/okcancel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace kordan::ui {

namespace {
// Every widget gets an object name, so it can be found with findChild.
QLineEdit* lineEdit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}
QCheckBox* checkBox(const QString& text, const char* name, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}
// A fixed 40 x 20 box whose Window palette colour showSamples sets; auto-fill is what makes that
// colour get painted.
QFrame* sample(const char* name, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::Box);
    f->setFixedSize(40, 20);
    f->setAutoFillBackground(true);
    return f;
}
} // namespace

// ------------------------------------------------------------------ properties

TProperty_alarm_dialog::TProperty_alarm_dialog(QWidget* parent)
    : QDialog(parent), name_(lineEdit("EditName", this)), message_(lineEdit("EditMessage", this)),
      condition_(lineEdit("EditCondition", this)), priority_(new QSpinBox(this)),
      wave_(lineEdit("EditWave", this)),
      journal_(checkBox(QStringLiteral("Записывать в журнал событий"), "CheckJournal", this)),
      clearMessage_(lineEdit("EditClearMessage", this)),
      useStyle_(checkBox(QStringLiteral("Использовать этот стиль"), "CheckUseStyle", this)),
      bold_(checkBox(QStringLiteral("Жирный"), "CheckBold", this)),
      needsAck_(checkBox(QStringLiteral("Требует квитирования"), "CheckAck", this)),
      backSample_(sample("ShapeBack", this)), fontSample_(sample("ShapeFont", this)) {
    setObjectName(QStringLiteral("Property_alarm_dialog"));
    setWindowTitle(QStringLiteral("Свойства аларма"));
    priority_->setObjectName(QStringLiteral("SpinPriority"));
    // QSpinBox clamps values outside this range, so a stored priority of 0 shows as 1 and is
    // written back as 1 on OK.
    priority_->setRange(1, 10);
    needsAck_->setToolTip(QStringLiteral("Аларм остаётся в списках, пока оператор его не квитирует"));

    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("BtnWave"));
    browse->setToolTip(QStringLiteral("Выбрать звуковой файл"));
    // A cancelled file dialog returns an empty string, which leaves the current wave path
    // unchanged.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Звуковой файл"), QString(),
                                                       QStringLiteral("Звуки (*.wav);;Все файлы (*)"));
        if (!f.isEmpty()) wave_->setText(f);
    });
    auto* waveRow = new QHBoxLayout;
    waveRow->addWidget(wave_, 1);
    waveRow->addWidget(browse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Имя"), name_);
    form->addRow(QStringLiteral("Сообщение"), message_);
    form->addRow(QStringLiteral("Условие"), condition_);
    form->addRow(QStringLiteral("Приоритет"), priority_);
    form->addRow(QStringLiteral("Звуковой файл"), waveRow);

    auto* clearLabel = new QLabel(QStringLiteral("Сообщение при снятии аларма (это сообщение запишется\n"
                                                 "в журнал событий когда условие аларма перестанет выполняться)"),
                                  this);
    clearLabel->setObjectName(QStringLiteral("LabelClearMessage"));
    clearLabel->setBuddy(clearMessage_);

    auto* style = new QGroupBox(QStringLiteral("Графическое представление"), this);
    style->setObjectName(QStringLiteral("GroupStyle"));
    auto* back = new QPushButton(QStringLiteral("Цвет фона"), style);
    back->setObjectName(QStringLiteral("BtnBackColor"));
    auto* font = new QPushButton(QStringLiteral("Цвет шрифта"), style);
    font->setObjectName(QStringLiteral("BtnFontColor"));
    connect(back, &QPushButton::clicked, this, &TProperty_alarm_dialog::chooseBackColor);
    connect(font, &QPushButton::clicked, this, &TProperty_alarm_dialog::chooseFontColor);
    auto* grid = new QGridLayout(style);
    grid->addWidget(useStyle_, 0, 0, 1, 2);
    grid->addWidget(back, 1, 0);
    grid->addWidget(backSample_, 1, 1);
    grid->addWidget(font, 2, 0);
    grid->addWidget(fontSample_, 2, 1);
    grid->addWidget(bold_, 3, 0, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(journal_);
    layout->addWidget(clearLabel);
    layout->addWidget(clearMessage_);
    layout->addWidget(style);
    layout->addWidget(needsAck_);
    layout->addWidget(okCancelButtons(this));
    // Paints the default colours before any fill() call.
    showSamples();
}

void TProperty_alarm_dialog::fill(const TAlarm_Type& a) {
    name_->setText(a.Name);
    message_->setText(a.Message);
    condition_->setText(a.Condition);
    priority_->setValue(a.Priority);
    wave_->setText(a.WaveFile);
    // Only the value 1 counts as set; a stored 2 shows unchecked, and writeTo then stores 0.
    journal_->setChecked(a.Journal == 1);
    clearMessage_->setText(a.ClearMessage);
    useStyle_->setChecked(a.UseStyle == 1);
    bold_->setChecked(a.Bold == 1);
    // The acknowledgement flag is carried in the Reserved field.
    needsAck_->setChecked(a.Reserved == 1);
    backColor_ = a.BackColor;
    fontColor_ = a.FontColor;
    showSamples();
}

void TProperty_alarm_dialog::writeTo(TAlarm_Type& a) const {
    a.Name = name_->text();
    a.Message = message_->text();
    a.Condition = condition_->text();
    a.Priority = priority_->value();
    a.WaveFile = wave_->text();
    a.Journal = journal_->isChecked() ? 1 : 0;
    a.ClearMessage = clearMessage_->text();
    a.UseStyle = useStyle_->isChecked() ? 1 : 0;
    a.Bold = bold_->isChecked() ? 1 : 0;
    a.Reserved = needsAck_->isChecked() ? 1 : 0;
    // The colours come from the members, which only the colour choosers and fill() change; no
    // field in the dialog holds them.
    a.BackColor = backColor_;
    a.FontColor = fontColor_;
}

bool TProperty_alarm_dialog::edit(TAlarm_Type& a) {
    fill(a);
    // On cancel writeTo is skipped, so `a` is left exactly as it was.
    if (exec() != QDialog::Accepted) return false;
    writeTo(a);
    return true;
}

void TProperty_alarm_dialog::showSamples() {
    // The pairs are rebuilt on each call, so they pick up the current colour members.
    for (auto [frame, colour] : {std::pair{backSample_, backColor_}, std::pair{fontSample_, fontColor_}}) {
        QPalette p = frame->palette();
        p.setColor(QPalette::Window, colorToQColor(colour));
        frame->setPalette(p);
    }
}

void TProperty_alarm_dialog::chooseBackColor() {
    // The hook reports a cancel as nullopt, while QColorDialog returns an invalid colour; both
    // cases keep the old colour.
    const auto c = chooseColor ? chooseColor(colorToQColor(backColor_))
                               : std::optional<QColor>(QColorDialog::getColor(colorToQColor(backColor_), this));
    if (c && c->isValid()) backColor_ = colorFromQColor(*c);
    showSamples();
}

void TProperty_alarm_dialog::chooseFontColor() {
    const auto c = chooseColor ? chooseColor(colorToQColor(fontColor_))
                               : std::optional<QColor>(QColorDialog::getColor(colorToQColor(fontColor_), this));
    if (c && c->isValid()) fontColor_ = colorFromQColor(*c);
    showSamples();
}

// ------------------------------------------------------------------ list

TAlarm_edit_dialog::TAlarm_edit_dialog(std::vector<TAlarm_Type>& alarms, AlarmWindowSettings& window,
                                       QWidget* parent)
    : QDialog(parent), alarms_(alarms), window_(window),
      showAtStart_(checkBox(QStringLiteral("Показывать окно алармов сразу при запуске"), "CheckShowAtStart", this)),
      list_(new QListWidget(this)) {
    setObjectName(QStringLiteral("Alarm_edit_dialog"));
    setWindowTitle(QStringLiteral("Редактирование алармов"));
    list_->setObjectName(QStringLiteral("ListAlarms"));
    // A double-click does the same as the "Изменить" button.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { editAlarm(); });
    auto* buttons = new QHBoxLayout;
    auto button = [&](const QString& text, const char* name, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Auto-default is off, so a focused list button never takes Enter; Enter stays with "OK",
        // which is made the default.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("Добавить"), "BtnAdd", &TAlarm_edit_dialog::addAlarm);
    button(QStringLiteral("Удалить"), "BtnDelete", &TAlarm_edit_dialog::deleteAlarm);
    button(QStringLiteral("Изменить"), "BtnEdit", &TAlarm_edit_dialog::editAlarm);
    // "OK" goes to the overridden accept(), which stores the flag first.
    button(QStringLiteral("OK"), "BtnOk", &TAlarm_edit_dialog::accept)->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(showAtStart_);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    // The flag is copied into window_ only in accept(); cancelling the dialog leaves the setting
    // unchanged.
    showAtStart_->setChecked(window_.ShowAtStart);
    refill();
}

void TAlarm_edit_dialog::refill() {
    // The selected row is kept across the rebuild and clamped: row 4 with 3 items left selects row
    // 2, and no selection (-1) selects row 0.
    const int row = list_->currentRow();
    list_->clear();
    for (const TAlarm_Type& a : alarms_)
        list_->addItem(a.Name);
    if (list_->count() > 0) list_->setCurrentRow(std::clamp(row, 0, list_->count() - 1));
}

void TAlarm_edit_dialog::addAlarm() {
    // The proposed name counts the existing definitions, so with 2 alarms it is "Аларм3"; the name
    // is not checked against existing ones.
    const auto name = askInput(input, this, QStringLiteral("Редактирование алармов"),
                               QStringLiteral("Введите имя нового аларма"),
                               QStringLiteral("Аларм") + QString::number(alarms_.size() + 1));
    // An empty or cancelled name leaves the vector unchanged, and the list is still rebuilt.
    if (name && !name->isEmpty()) {
        TAlarm_Type a; // black text on white, everything else zero or empty
        a.Name = *name;
        alarms_.push_back(a);
        refill();
        // Selects the new entry at the end, replacing the row that refill() restored.
        list_->setCurrentRow(list_->count() - 1);
        return;
    }
    refill();
}

void TAlarm_edit_dialog::deleteAlarm() {
    const int row = list_->currentRow();
    // A current row of -1 (nothing selected) does nothing.
    if (row < 0 || row >= int(alarms_.size())) return;
    // The last definition takes the deleted one's place.
    alarms_[size_t(row)] = alarms_.back();
    alarms_.pop_back();
    refill();
}

void TAlarm_edit_dialog::editAlarm() {
    const int row = list_->currentRow();
    if (row < 0 || row >= int(alarms_.size())) return;
    if (editDefinition) {
        // The hook's result is ignored; the list is rebuilt in every case so a renamed definition
        // shows.
        editDefinition(alarms_[size_t(row)]);
    } else {
        TProperty_alarm_dialog dlg(this);
        dlg.edit(alarms_[size_t(row)]);
    }
    refill();
}

void TAlarm_edit_dialog::accept() {
    // Alarm edits are already in the vector; only this flag is committed on OK.
    window_.ShowAtStart = showAtStart_->isChecked();
    QDialog::accept();
}

} // namespace kordan::ui
