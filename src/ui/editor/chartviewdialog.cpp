/*
 * A chart settings dialog that edits a chart scheme object's text while the user works. Series
 * edits (active flag, style, colour, title, order, add and remove) change the chart's child
 * objects at once, refill the lists and emit objectChanged. A trend's length and time format are
 * also written as they are typed. The axis, legend, filter, period and save-old settings are
 * written only by writeBack when "Закрыть" is pressed, and only if every number parses. done()
 * then hands the text captured at construction to the editor, however the dialog closes. When set,
 * the hooks chooseStyle, chooseColor, input and message replace the Qt dialogs.
 */
#include "ui/editor/chartviewdialog.h"

#include "common/datetime.h"
#include "common/numbers.h"
#include "model/schemes/colors.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kordan::ui {
namespace {

const QString kTitle = QStringLiteral("Вид графика");
constexpr int kSampleWidth = 40; // style sample, then colour sample, in a list line's icon

// The chart's default for the properties the dialog writes: a property equal
// to it is left out of the stored text.
std::optional<PropValue> dialogDefault(QStringView prop) {
    // Property names match without regard to case, by a linear scan of this table.
    static const std::vector<std::pair<QString, PropValue>> table = {
        {QStringLiteral("LeftAxis.Automatic"), PropValue::ofBool(true)},
        {QStringLiteral("LeftAxis.AutomaticMaximum"), PropValue::ofBool(true)},
        {QStringLiteral("LeftAxis.AutomaticMinimum"), PropValue::ofBool(true)},
        {QStringLiteral("Legend.Visible"), PropValue::ofBool(true)},
        {QStringLiteral("Active"), PropValue::ofBool(true)},
        {QStringLiteral("Delitel"), PropValue::ofInt(0)},
        {QStringLiteral("Mask"), PropValue::ofIdent(QStringLiteral("MsSecs"))},
        {QStringLiteral("Period_Type"), PropValue::ofInt(0)},
        {QStringLiteral("Period_Val"), PropValue::ofInt(1)},
        {QStringLiteral("SaveOldArchToMem"), PropValue::ofBool(false)},
    };
    for (const auto& [name, v] : table)
        if (prop.compare(name, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

bool sameValue(const PropValue& a, const PropValue& b) {
    // Only kind, integer and text are compared, with text ignoring case.
    return a.kind == b.kind && a.integer == b.integer && a.text.compare(b.text, Qt::CaseInsensitive) == 0;
}

// A value that is already in effect leaves the text alone, so closing the
// dialog without changes changes nothing.
void setOrDrop(SchemeObject& o, QStringView prop, const PropValue& v) {
    // If the stored value already equals v, or nothing is stored and v equals the default, nothing
    // changes. Otherwise a v equal to the default removes the property and any other v is stored.
    // Example: Legend.Visible stored false and the box checked gives true, which is the default,
    // so the property is removed.
    const std::optional<PropValue> def = dialogDefault(prop);
    const PropValue* stored = o.value(prop);
    if (stored ? sameValue(*stored, v) : def && sameValue(*def, v)) return;
    if (def && sameValue(*def, v))
        o.remove(prop);
    else
        o.set(prop, v);
}

QIcon sampleIcon(const ChartSeriesInfo& s) {
    // The left half is filled with a style sample and the right half with a colour swatch.
    QPixmap pm(kSampleWidth, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor c = colorToQColor(s.color);
    p.setPen(QPen(Qt::black, 1));
    switch (s.style) {
    case SeriesStyle::Line:
    case SeriesStyle::FastLine:
        p.setPen(QPen(c, s.style == SeriesStyle::Line ? 2 : 1));
        p.drawLine(1, 12, 8, 4);
        p.drawLine(8, 4, 18, 10);
        break;
    case SeriesStyle::Area:
        p.setBrush(c);
        p.drawPolygon(QPolygon({QPoint(1, 15), QPoint(1, 9), QPoint(9, 3), QPoint(18, 8), QPoint(18, 15)}));
        break;
    case SeriesStyle::Bar:
        p.setBrush(c);
        p.drawRect(2, 6, 5, 9);
        p.drawRect(11, 2, 5, 13);
        break;
    case SeriesStyle::Point:
        p.setBrush(c);
        p.drawRect(3, 9, 4, 4);
        p.drawRect(12, 3, 4, 4);
        break;
    }
    p.setPen(Qt::black);
    p.setBrush(c);
    // With a width of 40 the swatch starts at x 22 and is 15 by 11 pixels.
    p.drawRect(kSampleWidth / 2 + 2, 2, kSampleWidth / 2 - 5, 11);
    return QIcon(pm);
}

// Keeps digits, one leading "-" and one decimal separator (the locale's).
QString filterNumber(const QString& text) {
    const QChar sep = Locale::current().decimalSeparator;
    QString out;
    bool seenSep = false;
    for (QChar c : text) {
        if (c.isDigit()) {
            out += c;
        } else if (c == u'-') {
            out += c;
        } else if ((c == u',' || c == u'.') && !seenSep) {
            out += sep;
            seenSep = true;
        }
    }
    return out;
}

std::optional<double> readNumber(const QString& text) {
    QString t = text.trimmed();
    // Commas become dots so that text in either style reaches parseFloat. An empty result makes
    // writeBack report the field as wrong.
    t.replace(u',', u'.');
    return parseFloat(t);
}

} // namespace

// ------------------------------------------------------------ style dialog

TGraphStyleDialog::TGraphStyleDialog(SeriesStyle current, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Стиль элемента графика"));
    auto* lay = new QVBoxLayout(this);
    line_ = new QRadioButton(QStringLiteral("Линия"), this);
    bar_ = new QRadioButton(QStringLiteral("Гистограмма"), this);
    area_ = new QRadioButton(QStringLiteral("Промежутки"), this);
    point_ = new QRadioButton(QStringLiteral("Точки"), this);
    for (QRadioButton* b : {line_, bar_, area_, point_})
        lay->addWidget(b);
    // FastLine has no button of its own and is shown as Line.
    choice(current == SeriesStyle::FastLine ? SeriesStyle::Line : current)->setChecked(true);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
}

QRadioButton* TGraphStyleDialog::choice(SeriesStyle s) const {
    switch (s) {
    case SeriesStyle::Bar:
        return bar_;
    case SeriesStyle::Area:
        return area_;
    case SeriesStyle::Point:
        return point_;
    // Line and any other style select the line button.
    default:
        return line_;
    }
}

SeriesStyle TGraphStyleDialog::style() const {
    if (bar_->isChecked()) return SeriesStyle::Bar;
    if (area_->isChecked()) return SeriesStyle::Area;
    if (point_->isChecked()) return SeriesStyle::Point;
    // With nothing else checked the result is Line, so a FastLine series accepted unchanged
    // becomes Line.
    return SeriesStyle::Line;
}

// ------------------------------------------------------------ chart settings

TGraphViewDialog::TGraphViewDialog(SchemeEditor& editor, SchemeObject* chart, QWidget* parent)
    : QDialog(parent), editor_(editor), chart_(chart), before_(chart->text()),
      trend_(isTrendClass(chart->className())) {
    setWindowTitle(kTitle);
    auto* main = new QHBoxLayout(this);

    // Left: the series and, for a trend, their expressions.
    auto* left = new QVBoxLayout;
    auto* nameRow = new QFormLayout;
    auto* name = new QLineEdit(chart->name(), this);
    name->setObjectName(QStringLiteral("Edit2"));
    name->setReadOnly(true);
    nameRow->addRow(QStringLiteral("Имя графика"), name);
    left->addLayout(nameRow);
    auto* lists = new QHBoxLayout;
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListBox"));
    list_->setIconSize(QSize(kSampleWidth, 16));
    // The viewport filter takes double-clicks so the hit position can pick style, colour or title.
    list_->viewport()->installEventFilter(this);
    lists->addWidget(list_);
    if (trend_) {
        vars_ = new QListWidget(this);
        vars_->setObjectName(QStringLiteral("ListBox1"));
        lists->addWidget(vars_);
        connect(vars_, &QListWidget::itemDoubleClicked, this, [this] { renameVariable(); });
    }
    left->addLayout(lists);
    auto* buttons = new QHBoxLayout;
    // The helper captures buttons by reference, so reassigning it to buttons2 sends the later
    // buttons to the second row.
    auto button = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("&Стиль..."), [this] { styleSeries(); });
    button(QStringLiteral("&Цвет..."), [this] { colorSeries(); });
    button(QStringLiteral("&Имя..."), [this] { renameSeries(); });
    if (trend_) button(QStringLiteral("&Имя переменной"), [this] { renameVariable(); });
    left->addLayout(buttons);
    auto* buttons2 = new QHBoxLayout;
    buttons = buttons2;
    button(QStringLiteral("Вверх"), [this] { moveSeries(-1); });
    button(QStringLiteral("Вниз"), [this] { moveSeries(1); });
    button(QStringLiteral("Добавить"), [this] { addSeries(); });
    button(QStringLiteral("Удалить"), [this] { removeSeries(); });
    left->addLayout(buttons2);
    main->addLayout(left, 1);

    // Right: the settings.
    auto* right = new QVBoxLayout;
    const ChartLook look = ChartLook::of(*chart);
    if (trend_) {
        const TrendSettings s = TrendSettings::of(*chart);
        auto* form = new QFormLayout;
        length_ = new QSpinBox(this);
        length_->setRange(0, 1000000);
        length_->setValue(s.dinaGrafika);
        length_->setSuffix(QStringLiteral(" в точках"));
        form->addRow(QStringLiteral("Длина графика"), length_);
        interval_ = new QSpinBox(this);
        interval_->setRange(100, 655000);
        // The interval box is created, clamped and hidden; only writeBack reads it.
        interval_->setValue(qBound(100, s.interval, 655000));
        interval_->setVisible(false);
        timeFormat_ = new QLineEdit(s.timeFormat, this);
        form->addRow(QStringLiteral("Формат времени"), timeFormat_);
        right->addLayout(form);

        auto* filter = new QGroupBox(QStringLiteral("Фильтр"), this);
        auto* ff = new QFormLayout(filter);
        mask_ = new QComboBox(filter);
        mask_->addItems({QStringLiteral("Часы"), QStringLiteral("Минуты"), QStringLiteral("Секунды")});
        // The combo order (hours, minutes, seconds) must match the masks array in writeBack.
        mask_->setCurrentIndex(int(s.mask));
        ff->addRow(mask_);
        divisor_ = new QSpinBox(filter);
        divisor_->setRange(0, 65600);
        divisor_->setValue(qBound(0, s.delitel, 65600));
        ff->addRow(QStringLiteral("Делитель"), divisor_);
        right->addWidget(filter);

        auto* period = new QGroupBox(QStringLiteral("Период (скорость движения графика)"), this);
        auto* pf = new QFormLayout(period);
        periodValue_ = new QComboBox(period);
        periodValue_->setEditable(true);
        periodValue_->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("15"),
                                QStringLiteral("20"), QStringLiteral("30")});
        // The combo is editable, so a stored value outside the list is still shown as text.
        periodValue_->setEditText(QString::number(s.periodVal));
        pf->addRow(QStringLiteral("Значение"), periodValue_);
        periodUnit_ = new QComboBox(period);
        periodUnit_->addItems({QStringLiteral("Секунды"), QStringLiteral("Минуты"), QStringLiteral("Часы")});
        periodUnit_->setCurrentIndex(qBound(0, s.periodType, 2));
        pf->addRow(QStringLiteral("Каких единиц"), periodUnit_);
        right->addWidget(period);
        saveOld_ = new QCheckBox(QStringLiteral("Сохранять старые значения в памяти"), this);
        saveOld_->setChecked(s.saveOldArchToMem);
        right->addWidget(saveOld_);

        // filling_ guards against writes while the dialog fills its own widgets; otherwise the
        // length is written at once.
        connect(length_, &QSpinBox::valueChanged, this, [this](int v) {
            if (filling_) return;
            chart_->setInteger(u"DinaGrafika", v);
            changed();
        });
        connect(interval_, &QSpinBox::valueChanged, this, [this](int v) {
            if (filling_) return;
            chart_->setInteger(u"Interval", v);
            changed();
        });
        // textEdited fires only on user typing, so no guard is needed here.
        connect(timeFormat_, &QLineEdit::textEdited, this, [this](const QString& t) {
            chart_->setString(u"TimeFormat", t);
            changed();
        });
    }
    auto* axis = new QGroupBox(QStringLiteral("Ось Y"), this);
    auto* af = new QFormLayout(axis);
    auto_ = new QCheckBox(QStringLiteral("Автоматически изменять диапазоны оси Y"), axis);
    autoMax_ = new QCheckBox(QStringLiteral("Автоматически изменять максимум оси Y"), axis);
    autoMin_ = new QCheckBox(QStringLiteral("Автоматически изменять минимум оси Y"), axis);
    auto_->setChecked(look.leftAutomatic);
    autoMax_->setChecked(look.leftAutoMax);
    autoMin_->setChecked(look.leftAutoMin);
    af->addRow(auto_);
    af->addRow(autoMax_);
    af->addRow(autoMin_);
    minimum_ = new QLineEdit(
        QString::number(look.leftMin, 'g', 15).replace(u'.', Locale::current().decimalSeparator), axis);
    maximum_ = new QLineEdit(
        QString::number(look.leftMax, 'g', 15).replace(u'.', Locale::current().decimalSeparator), axis);
    minimum_->setObjectName(QStringLiteral("Minimum"));
    maximum_->setObjectName(QStringLiteral("Maximum"));
    for (QLineEdit* e : {minimum_, maximum_})
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            const QString f = filterNumber(t);
            // setText does not emit textEdited, so rewriting the field causes no loop.
            if (f != t) e->setText(f);
        });
    af->addRow(QStringLiteral("Минимум"), minimum_);
    af->addRow(QStringLiteral("Максимум"), maximum_);
    right->addWidget(axis);
    legend_ = new QCheckBox(QStringLiteral("показывать легенду"), this);
    legend_->setChecked(look.legend);
    right->addWidget(legend_);
    right->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("&Закрыть"), this);
    connect(close, &QPushButton::clicked, this, [this] {
        // If a number is invalid, the dialog stays open.
        if (writeBack()) accept();
    });
    right->addWidget(close);
    main->addLayout(right);

    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // fillSeries setting check states also fires itemChanged; the guard keeps that from
        // writing back.
        if (filling_) return;
        setSeriesActive(list_->row(item), item->checkState() == Qt::Checked);
    });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Selecting a series also selects the expression at the same row.
        if (vars_ && row >= 0 && row < vars_->count()) vars_->setCurrentRow(row);
    });
    fillSeries();
    fillVariables();
    if (list_->count() > 0) list_->setCurrentRow(0);
}

bool TGraphViewDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        listDoubleClicked(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The double-click is consumed so the list's default handling does not run as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TGraphViewDialog::listDoubleClicked(const QPoint& pos) {
    QListWidgetItem* item = list_->itemAt(pos);
    if (!item) return;
    list_->setCurrentItem(item);
    // Where the line was hit: the style sample, the colour sample or the title.
    const QRect r = list_->visualItemRect(item);
    // The sample starts after the check box plus 6 px. With width 40, an x of 0–19 picks style,
    // 20–41 picks colour, 42 and above picks the title, and a negative x (on the check box) does
    // nothing.
    const int check = list_->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
    const int x = pos.x() - r.left() - check;
    if (x >= 0 && x < kSampleWidth / 2)
        styleSeries();
    else if (x >= kSampleWidth / 2 && x < kSampleWidth + 2)
        colorSeries();
    else if (x >= kSampleWidth + 2)
        renameSeries();
}

TextObject* TGraphViewDialog::seriesObject(int i) {
    // Maps the i-th series to its position among the chart's children; out of range gives null.
    const std::vector<int> kids = seriesChildren(*chart_);
    if (i < 0 || i >= int(kids.size())) return nullptr;
    return &chart_->text().children[size_t(kids[size_t(i)])];
}

QStringList TGraphViewDialog::stringsOf(QStringView prop) const {
    return chart_->strings(prop);
}

void TGraphViewDialog::setStrings(QStringView prop, const QStringList& items) {
    chart_->setStrings(prop, items);
}

void TGraphViewDialog::fillSeries() {
    // filling_ keeps itemChanged from writing while lines are rebuilt, and the current row is
    // restored when it still exists.
    filling_ = true;
    const int row = list_->currentRow();
    list_->clear();
    const std::vector<ChartSeriesInfo> series = chartSeries(*chart_);
    for (size_t i = 0; i < series.size(); ++i) {
        QString title = series[i].title;
        if (title.isEmpty()) title = QStringLiteral("Series%1").arg(i + 1);
        auto* item = new QListWidgetItem(sampleIcon(series[i]), title, list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(series[i].active ? Qt::Checked : Qt::Unchecked);
    }
    if (row >= 0 && row < list_->count()) list_->setCurrentRow(row);
    filling_ = false;
}

void TGraphViewDialog::fillVariables() {
    if (!vars_) return;
    const int row = vars_->currentRow();
    vars_->clear();
    vars_->addItems(stringsOf(u"Peremens.Strings"));
    if (row >= 0 && row < vars_->count()) vars_->setCurrentRow(row);
}

void TGraphViewDialog::changed() {
    emit editor_.objectChanged(chart_);
}

void TGraphViewDialog::resetPoints() {
    TrendChart& tc = trendOf(*chart_);
    tc.clearPoints();
    // For a trend, the bottom axis restarts at 0 to pointsInView.
    if (trend_) tc.bottom = std::make_pair(0.0, double(TrendSettings::of(*chart_).pointsInView()));
    tc.notify();
}

int TGraphViewDialog::selectedSeries() const {
    return list_->currentRow();
}

void TGraphViewDialog::selectSeries(int i) {
    list_->setCurrentRow(i);
}

void TGraphViewDialog::setSeriesActive(int i, bool on) {
    TextObject* t = seriesObject(i);
    if (!t) return;
    // The property is edited through a SchemeObject built over the child text, which is then
    // stored back into the child.
    SchemeObject s(*t);
    setOrDrop(s, u"Active", PropValue::ofBool(on));
    *t = s.text();
    fillSeries();
    changed();
}

void TGraphViewDialog::styleSeries() {
    const int i = selectedSeries();
    TextObject* t = seriesObject(i);
    if (!t) return;
    const SeriesStyle current = seriesStyleOf(t->className);
    std::optional<SeriesStyle> chosen;
    if (chooseStyle) {
        // A hook that returns nullopt counts as cancel.
        chosen = chooseStyle(current);
    } else {
        TGraphStyleDialog dlg(current, this);
        if (dlg.exec() == QDialog::Accepted) chosen = dlg.style();
    }
    // The series becomes one of the chosen kind with every setting it had.
    if (chosen) t->className = seriesClassName(*chosen);
    resetPoints();
    fillSeries();
    changed();
}

void TGraphViewDialog::colorSeries() {
    const int i = selectedSeries();
    TextObject* t = seriesObject(i);
    if (!t) return;
    const QColor current = colorToQColor(chartSeries(*chart_)[size_t(i)].color);
    std::optional<QColor> c;
    if (chooseColor) {
        c = chooseColor(current);
    } else {
        const QColor picked = QColorDialog::getColor(current, this);
        if (picked.isValid()) c = picked;
    }
    if (!c) return;
    SchemeObject s(*t);
    s.setColor(u"SeriesColor", colorFromQColor(*c));
    *t = s.text();
    fillSeries();
    changed();
}

void TGraphViewDialog::renameSeries() {
    const int i = selectedSeries();
    TextObject* t = seriesObject(i);
    if (!t) return;
    const std::optional<QString> title =
        askInput(input, this, QStringLiteral("Название элемента"),
                 QStringLiteral("Введите название элемента:"), SchemeObject(*t).string(u"Title"));
    if (!title) return;
    SchemeObject s(*t);
    s.setString(u"Title", *title);
    *(seriesObject(i)) = s.text();
    fillSeries();
    changed();
}

void TGraphViewDialog::renameVariable() {
    if (!vars_) return;
    int i = vars_->currentRow();
    // With no expression line selected, the selected series row is used.
    if (i < 0) i = selectedSeries();
    QStringList items = stringsOf(u"Peremens.Strings");
    if (i < 0 || i >= items.size()) return;
    const std::optional<QString> name = askInput(input, this, QStringLiteral("Название переменной"),
                                                 QStringLiteral("Введите название переменной:"), items[i]);
    if (!name) return;
    items[i] = *name;
    setStrings(u"Peremens.Strings", items);
    fillVariables();
    vars_->setCurrentRow(i);
    changed();
}

void TGraphViewDialog::moveSeries(int delta) {
    const int i = selectedSeries();
    const std::vector<int> kids = seriesChildren(*chart_);
    const int j = i + delta;
    if (i < 0 || j < 0 || j >= int(kids.size())) return;
    auto& children = chart_->text().children;
    // Only the two series children swap places; other children keep their positions.
    std::swap(children[size_t(kids[size_t(i)])], children[size_t(kids[size_t(j)])]);
    // Each series keeps its expression and legend.
    for (QStringView prop : {QStringView(u"Peremens.Strings"), QStringView(u"Legends.Strings")}) {
        QStringList items = stringsOf(prop);
        // Each string list is swapped only when it reaches both rows.
        if (i < items.size() && j < items.size()) {
            items.swapItemsAt(i, j);
            setStrings(prop, items);
        }
    }
    TrendChart& tc = trendOf(*chart_);
    tc.points(std::max(i, j)); // both series exist before either is taken
    std::swap(tc.series[size_t(i)], tc.series[size_t(j)]);
    fillSeries();
    fillVariables();
    list_->setCurrentRow(j);
    changed();
}

void TGraphViewDialog::addSeries() {
    // The current series count is also the index of the new series.
    const int n = int(seriesChildren(*chart_).size());
    SchemeObject so(newSeriesObject(*chart_, SeriesStyle::FastLine));
    // The palette colour is chosen by the series' position.
    so.setColor(u"SeriesColor", paletteColor(n));
    chart_->text().children.push_back(so.text());
    if (trend_) {
        QStringList items = stringsOf(u"Peremens.Strings");
        while (items.size() < n)
            items << QString();
        items << QString();
        setStrings(u"Peremens.Strings", items);
    }
    fillSeries();
    fillVariables();
    list_->setCurrentRow(n);
    changed();
}

void TGraphViewDialog::removeSeries() {
    const int i = selectedSeries();
    const std::vector<int> kids = seriesChildren(*chart_);
    if (i < 0 || i >= int(kids.size())) return;
    QString title = chartSeries(*chart_)[size_t(i)].title;
    auto& children = chart_->text().children;
    // The child is erased by its position among all children, not by series index.
    children.erase(children.begin() + kids[size_t(i)]);
    // The series' expression and legend go with it, so the series after it
    // keep plotting their own variables.
    for (QStringView prop : {QStringView(u"Peremens.Strings"), QStringView(u"Legends.Strings")}) {
        QStringList items = stringsOf(prop);
        if (i < items.size()) {
            items.removeAt(i);
            setStrings(prop, items);
        }
    }
    TrendChart& tc = trendOf(*chart_);
    // The trend's live series is removed only if one exists at that index.
    if (i < int(tc.series.size())) tc.series.erase(tc.series.begin() + i);
    fillSeries();
    fillVariables();
    // After removing the last series the selection moves to the new last; an empty list gives -1.
    list_->setCurrentRow(std::min(i, list_->count() - 1));
    changed();
    // The chart shows the change at once: nothing needs reopening.
    showMessage(message, this, QStringLiteral("Линия ") + title + QStringLiteral(" удалилась."));
}

bool TGraphViewDialog::writeBack() {
    // Every number is checked before anything is written: a wrong one keeps
    // the dialog open with all the other settings as they were typed.
    const std::optional<double> max = readNumber(maximum_->text());
    const std::optional<double> min = readNumber(minimum_->text());
    // A non-trend has no period field, so 1 lets the check pass.
    std::optional<int32_t> period = 1;
    if (trend_) period = parseInt(periodValue_->currentText().trimmed());
    QString wrong;
    if (!max)
        wrong = QStringLiteral("Максимум");
    else if (!min)
        wrong = QStringLiteral("Минимум");
    else if (!period)
        wrong = QStringLiteral("Значение");
    if (!wrong.isEmpty()) {
        showMessage(message, this, QStringLiteral("Неверное число: ") + wrong);
        return false;
    }
    auto setReal = [this](QStringView prop, double v) {
        // A missing property counts as 0, and 0 is stored by removing the property. Example: a
        // stored maximum of 100 with 100 typed writes nothing, and typing 0 removes
        // LeftAxis.Maximum.
        if ((chart_->has(prop) ? chart_->real(prop) : 0.0) == v) return;
        if (v == 0)
            chart_->remove(prop);
        else
            chart_->setReal(prop, v);
    };
    setReal(u"LeftAxis.Maximum", *max);
    setReal(u"LeftAxis.Minimum", *min);
    setOrDrop(*chart_, u"LeftAxis.Automatic", PropValue::ofBool(auto_->isChecked()));
    setOrDrop(*chart_, u"LeftAxis.AutomaticMaximum", PropValue::ofBool(autoMax_->isChecked()));
    setOrDrop(*chart_, u"LeftAxis.AutomaticMinimum", PropValue::ofBool(autoMin_->isChecked()));
    setOrDrop(*chart_, u"Legend.Visible", PropValue::ofBool(legend_->isChecked()));
    if (trend_) {
        static const QString masks[] = {QStringLiteral("MsHour"), QStringLiteral("MsMinutes"),
                                        QStringLiteral("MsSecs")};
        setOrDrop(*chart_, u"Delitel", PropValue::ofInt(divisor_->value()));
        // The index is clamped so a combo with no selection still maps to a mask.
        setOrDrop(*chart_, u"Mask", PropValue::ofIdent(masks[qBound(0, mask_->currentIndex(), 2)]));
        setOrDrop(*chart_, u"Period_Type", PropValue::ofInt(periodUnit_->currentIndex()));
        setOrDrop(*chart_, u"Period_Val", PropValue::ofInt(*period));
        setOrDrop(*chart_, u"SaveOldArchToMem", PropValue::ofBool(saveOld_->isChecked()));
        // The interval box is hidden: a stored interval outside its range stays.
        if (interval_->value() != qBound(100, TrendSettings::of(*chart_).interval, 655000))
            chart_->setInteger(u"Interval", interval_->value());
    }
    changed();
    return true;
}

void TGraphViewDialog::done(int r) {
    // Called for accept, reject and Escape alike, so the editor always gets the before text and
    // the caption.
    editor_.commitObjectEdit(chart_, before_, kTitle);
    QDialog::done(r);
}

void showChartView(QWidget* parent, SchemeEditor& editor, SchemeObject* chart) {
    // A null object, or one that is not a chart, opens nothing.
    if (!chart || !isChartClass(chart->className())) return;
    TGraphViewDialog dlg(editor, chart, parent);
    dlg.exec();
}

} // namespace kordan::ui
