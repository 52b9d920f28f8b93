/*
 * Maps scheme objects onto standard Qt widgets and a few painted ones: buttons, labels, list
 * boxes, a string grid, a date picker, shapes, a clock, track and progress bars, a switch and a
 * placeholder. Each constructor sets fixed behaviour and calls refresh, which reapplies the common
 * properties with applyCommon and then the view's own properties from the object. The date picker
 * and the track bar write operator changes back to the object and report an action, and their
 * syncing_ flags keep refresh's own updates from being written back. The painted views read the
 * object afresh in each paintEvent, so their refresh only asks for a repaint.
 */
#include "ui/widgets/standardwidgets.h"

#include "common/clock.h"
#include "common/datetime.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>

namespace kordan::ui {
namespace {

// Both roles are set so that plain widgets and buttons take the colour.
void setBackground(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Button, c);
    w->setPalette(pal);
}

// All three text roles are set so that labels, buttons and item views alike show the colour.
void setTextColor(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::ButtonText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

// Turns Alignment into a horizontal flag; a missing or unknown value gives the fallback, and the
// vertical part is left to the caller.
Qt::Alignment alignmentOf(const SchemeObject& o, Qt::Alignment fallback) {
    const QString a = o.ident(u"Alignment");
    if (a == u"taCenter") return Qt::AlignHCenter;
    if (a == u"taRightJustify") return Qt::AlignRight;
    if (a == u"taLeftJustify") return Qt::AlignLeft;
    return fallback;
}

} // namespace

// ---------------------------------------------------------------- buttons

ButtonView::ButtonView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    // A click on a button never takes the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    refresh();
}

void ButtonView::refresh() {
    const SchemeObject& o = object();
    applyCommon(this, o);
    QString caption = o.caption();
    // Doubled ampersands stay as one literal & and single ones are dropped: "Save && E&xit"
    // becomes "Save & Exit". \x01 holds the doubled ones while the marks are removed.
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(u'&'); // accelerator marks
    caption.replace(u'\x01', u'&');
    setText(caption);
    setTextColor(this, objectColor(o, u"Font.Color", Qt::black));
    const QImage glyph = o.picture(u"Glyph");
    // The glyph is shown with its transparency applied; with no glyph the icon is cleared.
    setIcon(glyph.isNull() ? QIcon() : QIcon(QPixmap::fromImage(transparentBitmap(glyph))));
    update();
}

// ---------------------------------------------------------------- labels

LabelView::LabelView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    refresh();
}

void LabelView::refresh() {
    const SchemeObject& o = object();
    applyCommon(this, o);
    // The class name is compared without regard to case.
    const bool isStatic = o.className().compare(u"TStaticText", Qt::CaseInsensitive) == 0;
    setText(o.caption());
    setWordWrap(o.boolean(u"WordWrap"));
    // Layout sets the vertical alignment: tlCenter, tlBottom, and top for anything else.
    const Qt::Alignment v = o.ident(u"Layout") == u"tlCenter"   ? Qt::AlignVCenter
                            : o.ident(u"Layout") == u"tlBottom" ? Qt::AlignBottom
                                                                : Qt::AlignTop;
    setAlignment(alignmentOf(o, Qt::AlignLeft) | v);
    setTextColor(this, objectColor(o, u"Font.Color", Qt::black));
    // A label is see-through unless it says otherwise; a static text is not.
    const bool transparent = o.has(u"Transparent") ? o.boolean(u"Transparent") : !isStatic;
    // Without auto-fill the parent shows through the label.
    setAutoFillBackground(!transparent);
    setBackground(this, objectColor(o, u"Color", palette().color(QPalette::Window)));
    if (isStatic) {
        const QString border = o.ident(u"BorderStyle");
        // sbsSunken gives a sunken panel, sbsSingle a plain box, and anything else no frame.
        setFrameStyle(border == u"sbsSunken"   ? int(QFrame::Panel | QFrame::Sunken)
                      : border == u"sbsSingle" ? int(QFrame::Box | QFrame::Plain)
                                               : int(QFrame::NoFrame));
    }
    // Auto-size (the default of both classes) when no size was stored.
    if (!o.has(u"Width") && (!o.has(u"AutoSize") || o.boolean(u"AutoSize"))) resize(sizeHint());
    update();
}

// ---------------------------------------------------------------- lists

ListBoxView::ListBoxView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    refresh();
}

namespace {
// Rebuilt only when the lines differ, so the selection and scroll position
// survive the redraws of every tick.
void showItems(QListWidget* list, const QStringList& items) {
    // The texts of the rows shown are compared whole with the new lines, in order.
    QStringList now;
    for (int i = 0; i < list->count(); ++i)
        now << list->item(i)->text();
    if (now != items) {
        list->clear();
        list->addItems(items);
    }
}
} // namespace

void ListBoxView::refresh() {
    const SchemeObject& o = object();
    applyCommon(this, o);
    showItems(this, o.strings(u"Items.Strings"));
    QPalette pal = palette();
    // A list box is window-coloured unless a colour is stored.
    pal.setColor(QPalette::Base, o.has(u"Color") ? objectColor(o, u"Color", Qt::white) : QColor(Qt::white));
    pal.setColor(QPalette::Text, objectColor(o, u"Font.Color", Qt::black));
    setPalette(pal);
}

TAlarmListBox::TAlarmListBox(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    refresh();
}

void TAlarmListBox::refresh() {
    const SchemeObject& o = object();
    applyCommon(this, o);
    // The alarm engine puts its display lines into the model; the rows of
    // cleared alarms waiting for their acknowledgement are greyed, as in the
    // alarm window.
    showItems(this, o.strings(u"Items.Strings"));
    // Rows not in dimmedItems get the default brush, so a row greyed before takes its normal
    // colour again.
    const std::vector<int>& dimmed = o.dimmedItems();
    for (int i = 0; i < count(); ++i) {
        const bool grey = std::find(dimmed.begin(), dimmed.end(), i) != dimmed.end();
        item(i)->setForeground(grey ? QBrush(Qt::gray) : QBrush());
    }
}

// Replaces every row, so the selection and scroll position are not kept; an invalid colour leaves
// that row's default. Each item is created with this list as its parent and so belongs to it.
void TAlarmListBox::setLines(const QList<Line>& lines) {
    clear();
    for (const Line& l : lines) {
        auto* it = new QListWidgetItem(l.text, this);
        if (l.textColor.isValid()) it->setForeground(l.textColor);
        if (l.backColor.isValid()) it->setBackground(l.backColor);
    }
}

// ---------------------------------------------------------------- grid

StringGridView::StringGridView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // The grid cannot be edited.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    refresh();
}

void StringGridView::refresh() {
    const SchemeObject& o = object();
    applyCommon(this, o);
    // A missing property takes def, and the value is clamped to 0..cap, so a RowCount of 50000
    // gives 10000 rows.
    auto count = [&](QStringView p, int def, int cap) {
        const qint64 v = o.has(p) ? o.integer(p) : def;
        return int(boundI(0, v, cap)); // a damaged file must not make millions of cells
    };
    const int cols = count(u"ColCount", 5, 1000);
    const int rows = count(u"RowCount", 5, 10000);
    setColumnCount(cols);
    setRowCount(rows);
    const int colWidth = count(u"DefaultColWidth", 64, 2000);
    const int rowHeight = count(u"DefaultRowHeight", 24, 2000);
    horizontalHeader()->setDefaultSectionSize(colWidth);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(1);
    // The fixed counts cannot exceed the grid's own size.
    const int fixedCols = count(u"FixedCols", 1, cols);
    const int fixedRows = count(u"FixedRows", 1, rows);
    const QColor fixed = objectColor(o, u"FixedColor", QColor(240, 240, 240));
    // Only the first 200 rows and 50 columns get items and fixed colouring; cells beyond them get
    // items only when they hold text.
    for (int r = 0; r < rows && r < 200; ++r)
        for (int c = 0; c < cols && c < 50; ++c) {
            QTableWidgetItem* it = item(r, c);
            if (!it) setItem(r, c, it = new QTableWidgetItem);
            // Cells outside the fixed band are reset to the default brush, so fewer fixed rows or
            // columns take their colour away.
            it->setBackground(r < fixedRows || c < fixedCols ? QBrush(fixed) : QBrush());
        }
    // Cell keys are column first, then row; cells outside the grid are skipped.
    for (const auto& [at, text] : o.cells())
        if (at.first >= 0 && at.first < cols && at.second >= 0 && at.second < rows) {
            QTableWidgetItem* it = item(at.second, at.first);
            if (!it) setItem(at.second, at.first, it = new QTableWidgetItem);
            it->setText(text);
        }
}

// ---------------------------------------------------------------- date picker

DateTimePickerView::DateTimePickerView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    setCalendarPopup(true);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& dt) {
        // An edit is stored as Date at midnight through encodeWindowsDate, without the time part;
        // syncing_ keeps refresh's own setDateTime from storing it.
        if (!syncing_) object().setReal(u"Date", encodeWindowsDate(dt.date(), QTime(0, 0)));
    });
    // The scheme's date handler runs when a date is picked from the calendar.
    connect(calendarWidget(), &QCalendarWidget::clicked, this, [this](QDate d) {
        object().setReal(u"Date", encodeWindowsDate(d, QTime(0, 0)));
        // Only a date picked from the calendar reports DateChosen; typing in the field only stores
        // the date.
        report(Action::DateChosen);
    });
    refresh();
}

void DateTimePickerView::refresh() {
    const SchemeObject& o = object();
    applyCommon(this, o);
    // dtkTime shows the time alone and has no calendar popup.
    const bool timeKind = o.ident(u"Kind") == u"dtkTime";
    setDisplayFormat(timeKind                              ? QStringLiteral("HH:mm:ss")
                     : o.ident(u"DateFormat") == u"dfLong" ? QStringLiteral("d MMMM yyyy")
                                                           : QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(!timeKind);
    // The date starts as today by the Clock, and the time stays invalid until Date or Time
    // supplies one.
    QDate date = Clock::instance().now().date();
    QTime time;
    if (o.has(u"Date")) decodeWindowsDate(o.real(u"Date"), &date, &time);
    // Time only sets the time of day; the date decoded from it is thrown away.
    if (o.has(u"Time")) {
        QDate d;
        decodeWindowsDate(o.real(u"Time"), &d, &time);
    }
    syncing_ = true;
    // With no time decoded, midnight is shown.
    setDateTime(QDateTime(date, time.isValid() ? time : QTime(0, 0)));
    syncing_ = false;
}

// ---------------------------------------------------------------- shape

ShapeView::ShapeView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    refresh();
}

void ShapeView::refresh() {
    applyCommon(this, object());
    update();
}

void ShapeView::paintEvent(QPaintEvent*) {
    const SchemeObject& o = object();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen.Width defaults to 1 and is clamped to 0..100; a zero width draws no outline.
    const int penWidth = int(boundI(0, o.has(u"Pen.Width") ? o.integer(u"Pen.Width") : 1, 100));
    const QString penStyle = o.ident(u"Pen.Style");
    if (penStyle == u"psClear" || penWidth == 0) {
        p.setPen(Qt::NoPen);
    } else {
        QPen pen(objectColor(o, u"Pen.Color", Qt::black), penWidth);
        // Any other pen style is solid.
        if (penStyle == u"psDash") pen.setStyle(Qt::DashLine);
        if (penStyle == u"psDot") pen.setStyle(Qt::DotLine);
        if (penStyle == u"psDashDot") pen.setStyle(Qt::DashDotLine);
        p.setPen(pen);
    }
    const QString brushStyle = o.ident(u"Brush.Style");
    // Any brush style but bsClear fills solid in Brush.Color.
    p.setBrush(brushStyle == u"bsClear" ? QBrush(Qt::NoBrush)
                                        : QBrush(objectColor(o, u"Brush.Color", Qt::white)));
    const int half = penWidth / 2;
    // Insets the shape by half the pen so the stroke stays inside: a width of 5 insets 2 pixels at
    // the left and top and 3 at the right and bottom.
    QRect r = rect().adjusted(half, half, -half - (penWidth % 2 ? 1 : 0), -half - (penWidth % 2 ? 1 : 0));
    const QString shape = o.ident(u"Shape");
    // The square shapes use the largest square centred in the area.
    const bool square = shape == u"stSquare" || shape == u"stRoundSquare" || shape == u"stCircle";
    if (square) {
        const int side = qMin(r.width(), r.height());
        r = QRect(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
    }
    // Shapes not named here, an empty Shape included, are drawn as rectangles.
    if (shape == u"stEllipse" || shape == u"stCircle")
        p.drawEllipse(r);
    else if (shape == u"stRoundRect" || shape == u"stRoundSquare")
        p.drawRoundedRect(r, qMin(r.width(), r.height()) / 4.0, qMin(r.width(), r.height()) / 4.0);
    else
        p.drawRect(r);
}

// ---------------------------------------------------------------- clock

ClockView::ClockView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    // Repaints every second; the time is read at paint time.
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    timer_.start();
    refresh();
}

void ClockView::refresh() {
    applyCommon(this, object());
    update();
}

QString ClockView::shownText() const {
    // A missing ShowSeconds counts as on.
    const bool seconds = object().has(u"ShowSeconds") ? object().boolean(u"ShowSeconds") : true;
    return Clock::instance().now().time().toString(seconds ? QStringLiteral("HH:mm:ss")
                                                           : QStringLiteral("HH:mm"));
}

void ClockView::paintEvent(QPaintEvent*) {
    const SchemeObject& o = object();
    QPainter p(this);
    p.fillRect(rect(), objectColor(o, u"Color", palette().color(QPalette::Window)));
    QFont f = font();
    // Without Font.Height the text is half the widget's height, but at least 8 pixels.
    if (!o.has(u"Font.Height")) f.setPixelSize(qMax(8, height() / 2));
    p.setFont(f);
    p.setPen(objectColor(o, u"Font.Color", Qt::black));
    p.drawText(rect(), Qt::AlignCenter, shownText());
    p.setPen(QPen(palette().color(QPalette::Dark)));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------- track bar, progress bar

TrackBarView::TrackBarView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    setTickPosition(QSlider::TicksBelow);
    connect(this, &QSlider::valueChanged, this, [this](int v) {
        // syncing_ keeps refresh's own setRange and setValue from storing a position or reporting
        // it.
        if (syncing_) return;
        object().setPosition(v);
        report(Action::ValueChanged);
    });
    refresh();
}

void TrackBarView::refresh() {
    const SchemeObject& o = object();
    applyCommon(this, o);
    syncing_ = true;
    setOrientation(o.ident(u"Orientation") == u"trVertical" ? Qt::Vertical : Qt::Horizontal);
    const int mn = int(o.has(u"Min") ? o.integer(u"Min") : 0);
    const int mx = int(o.has(u"Max") ? o.integer(u"Max") : 10);
    // A Max below Min makes the range the single value Min.
    setRange(mn, qMax(mn, mx));
    // Frequency sets the tick spacing and defaults to 1.
    setTickInterval(int(o.has(u"Frequency") ? o.integer(u"Frequency") : 1));
    setValue(int(o.position()));
    syncing_ = false;
}

ProgressBarView::ProgressBarView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    // The bar shows no text.
    setTextVisible(false);
    refresh();
}

void ProgressBarView::refresh() {
    const SchemeObject& o = object();
    applyCommon(this, o);
    setOrientation(o.ident(u"Orientation") == u"pbVertical" ? Qt::Vertical : Qt::Horizontal);
    const int mn = int(o.has(u"Min") ? o.integer(u"Min") : 0);
    const int mx = int(o.has(u"Max") ? o.integer(u"Max") : 100);
    setRange(mn, qMax(mn, mx));
    // The position is clamped into the same range, so values outside it show an empty or a full
    // bar.
    setValue(int(boundI(mn, o.position(), qMax(mn, mx))));
}

// ---------------------------------------------------------------- RX switch

RxSwitchView::RxSwitchView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    refresh();
}

void RxSwitchView::refresh() {
    applyCommon(this, object());
    update();
}

void RxSwitchView::paintEvent(QPaintEvent*) {
    const SchemeObject& o = object();
    const bool on = o.boolean(u"StateOn");
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString caption = o.caption();
    const int textH = caption.isEmpty() ? 0 : fontMetrics().height();
    // The body keeps a two-pixel margin and leaves a text line below it for the caption.
    QRect body = rect().adjusted(2, 2, -2, -2 - textH);
    // The slot is half the body height plus 4 wide, but no wider than the body: a body of 40 by 60
    // gives 34.
    const int w = qMin(body.width(), body.height() / 2 + 4);
    QRect slot(body.center().x() - w / 2, body.top(), w, body.height());
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(90, 90, 90));
    p.drawRoundedRect(slot, 3, 3);
    QRect knob = slot.adjusted(2, 2, -2, -2);
    // The knob takes the top half of the slot when on and moves to the bottom half when off.
    knob.setHeight(knob.height() / 2);
    if (!on) knob.moveBottom(slot.bottom() - 2);
    p.setBrush(on ? QColor(60, 200, 60) : QColor(200, 200, 200));
    p.drawRect(knob);
    if (textH) {
        p.setPen(objectColor(o, u"Font.Color", Qt::black));
        p.drawText(QRect(0, height() - textH, width(), textH), Qt::AlignCenter, caption);
    }
}

// ---------------------------------------------------------------- placeholder

PlaceholderView::PlaceholderView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    refresh();
}

void PlaceholderView::refresh() {
    applyCommon(this, object());
    update();
}

void PlaceholderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
    // The fill is partly transparent, so what lies beneath shows through.
    p.setBrush(QColor(235, 235, 235, 160));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // The class name is written only outside run mode.
    if (!runMode()) {
        p.setPen(QColor(80, 80, 80));
        p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, object().className());
    }
}

} // namespace kordan::ui
