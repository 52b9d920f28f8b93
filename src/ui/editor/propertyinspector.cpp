/*
 * A dock that lists the current object's properties as a table, with a name and an editing widget
 * on each row, and writes each edit back through SchemeEditor. setEditor subscribes to the
 * editor's signals so the table follows changes, removals, the current object and run mode.
 * rebuild recreates the rows and widgets, while refreshValues only rewrites the values shown. For
 * a chart, a combo box picks the chart itself or one of its series, and a series edit is applied
 * by rewriting the chart's whole text. The dialogs the row widgets open are function members, set
 * to standard Qt dialogs in the constructor.
 */
#include "ui/editor/propertyinspector.h"

#include "model/schemes/colors.h"
#include "ui/scripteditors.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kordan::ui {
namespace {

// Dynamic property set on each value widget to its row's property name; editorFor finds a widget
// by it.
const char* const kRowProperty = "kordanProperty";

// Edits a string list with one entry per text line, and returns nullopt when the dialog is
// cancelled. One trailing empty line is dropped, so a text ending in a newline adds no blank
// entry, and an empty text gives an empty list.
std::optional<QStringList> defaultEditStrings(QWidget* parent, const QStringList& lines) {
    QDialog dlg(parent);
    dlg.setWindowTitle(QStringLiteral("Редактор строк"));
    auto* edit = new QPlainTextEdit(&dlg);
    edit->setPlainText(lines.join(u'\n'));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* lay = new QVBoxLayout(&dlg);
    lay->addWidget(edit);
    lay->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    QStringList out = edit->toPlainText().split(u'\n');
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

} // namespace

PropertyInspector::PropertyInspector(QWidget* parent)
    : QDockWidget(QStringLiteral("Редактор свойств"), parent), caption_(new QLabel), status_(new QLabel),
      table_(new QTableWidget(0, 2)), seriesRow_(new QWidget), seriesBox_(new QComboBox) {
    setObjectName(QStringLiteral("PropertyInspector"));
    auto* body = new QWidget(this);
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(2, 2, 2, 2);
    caption_->setObjectName(QStringLiteral("caption"));
    caption_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: #b00000"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Свойство"), QStringLiteral("Значение")});
    table_->horizontalHeader()->setStretchLastSection(true);
    // Names are shown whole; the user may still drag the border.
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    auto* seriesLay = new QHBoxLayout(seriesRow_);
    seriesLay->setContentsMargins(0, 0, 0, 0);
    seriesLay->addWidget(new QLabel(QStringLiteral("Выбор линии графика")));
    seriesLay->addWidget(seriesBox_, 1);
    seriesRow_->hide();
    // activated fires only on a user choice, not on the setCurrentIndex call in fillSeries, so
    // refilling the box does not cause a rebuild.
    connect(seriesBox_, &QComboBox::activated, this, [this](int i) { selectSeries(i); });
    lay->addWidget(caption_);
    lay->addWidget(seriesRow_);
    lay->addWidget(table_, 1);
    lay->addWidget(status_);
    setWidget(body);

    // The defaults open Qt's own dialogs. On cancel, choosePictureFile gives an empty path, and
    // chooseColor and chooseFont give nullopt.
    choosePictureFile = [](QWidget* p) {
        return QFileDialog::getOpenFileName(
            p, QStringLiteral("Открыть рисунок"), QString(),
            QStringLiteral("Рисунки (*.bmp *.jpg *.jpeg *.ico *.png *.wmf *.emf)"));
    };
    editStrings = defaultEditStrings;
    editScript = [](QWidget* p, const QString& text) { return TRedScripts2::editText(p, text, {}); };
    chooseColor = [](QWidget* p, const QColor& c) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(c, p);
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };
    chooseFont = [](QWidget* p, const QFont& f) -> std::optional<QFont> {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, f, p);
        return ok ? std::optional<QFont>(chosen) : std::nullopt;
    };
}

void PropertyInspector::setEditor(SchemeEditor* editor) {
    // Setting the same editor again does nothing. Otherwise all five connections to the old editor
    // are dropped first, so its signals no longer reach this inspector.
    if (editor_ == editor) return;
    disconnect(changed_);
    disconnect(removed_);
    disconnect(current_);
    disconnect(destroyed_);
    disconnect(mode_);
    editor_ = editor;
    object_ = nullptr;
    if (editor) {
        changed_ = connect(editor, &SchemeEditor::objectChanged, this, [this](SchemeObject* o) {
            if (o != object_) return;
            // series_ is 0 for the chart itself and k for child k. If the chart now has fewer
            // series, for example series_ 3 with 2 children, the inspector falls back to the
            // chart.
            if (series_ > int(o->children().size())) series_ = 0;
            const auto rows = propertyRows(shown());
            // When the new rows have the same names and types in the same order, the widgets stay
            // and only the values are refreshed; otherwise the table is rebuilt.
            bool same = rows.size() == rows_.size();
            for (size_t i = 0; same && i < rows.size(); ++i)
                same = rows[i].name == rows_[i].name && rows[i].type == rows_[i].type;
            if (same) {
                rows_ = rows;
                refreshValues();
            } else {
                // The bound variable shows at once; the rows follow.
                caption_->setText(o->namePerem());
                // The row widgets may be the ones that sent this: rebuild later.
                QMetaObject::invokeMethod(
                    this, [this] { rebuild(); }, Qt::QueuedConnection);
            }
        });
        removed_ = connect(editor, &SchemeEditor::objectAboutToBeRemoved, this, [this](SchemeObject* o) {
            if (o == object_) setObject(nullptr);
        });
        current_ = connect(editor, &SchemeEditor::currentObjectChanged, this,
                           [this](SchemeObject* o) { setObject(o); });
        // A closed scheme takes its objects along: show nothing then.
        destroyed_ = connect(editor, &QObject::destroyed, this, [this] {
            // object_ is cleared so the rebuild shows an empty table.
            object_ = nullptr;
            rebuild();
        });
        // In run mode nothing is edited: the rows turn read-only at once.
        mode_ = connect(editor, &SchemeEditor::runModeChanged, this, [this](bool) { followMode(); });
        setObject(editor->currentObject());
    } else {
        rebuild();
    }
    // followMode also runs for a null editor, and then disables the table.
    followMode();
}

void PropertyInspector::followMode() {
    const bool editable = editor_ && !editor_->runMode();
    table_->setEnabled(editable);
    seriesRow_->setEnabled(editable);
}

void PropertyInspector::setObject(SchemeObject* object) {
    object_ = object;
    // A new object always starts on the chart itself, with any previous error cleared.
    series_ = 0;
    lastError_.clear();
    status_->clear();
    rebuild();
}

QString PropertyInspector::captionText() const {
    return caption_->text();
}

QStringList PropertyInspector::propertyNames() const {
    QStringList out;
    for (const PropertyRow& r : rows_)
        out << r.name;
    return out;
}

const PropertyRow* PropertyInspector::rowNamed(const QString& name) const {
    for (const PropertyRow& r : rows_)
        if (r.name.compare(name, Qt::CaseInsensitive) == 0) return &r;
    return nullptr;
}

QWidget* PropertyInspector::editorFor(const QString& property) const {
    for (int i = 0; i < table_->rowCount(); ++i) {
        QWidget* w = table_->cellWidget(i, 1);
        // The value widget is matched by its kRowProperty, without regard to case; the name column
        // is not consulted.
        if (w && w->property(kRowProperty).toString().compare(property, Qt::CaseInsensitive) == 0) return w;
    }
    return nullptr;
}

void PropertyInspector::fail(const QString& error) {
    lastError_ = error;
    status_->setText(error);
    // refreshValues puts the stored values back into the widgets, replacing what the user typed;
    // editFailed then reports the same text.
    refreshValues();
    emit editFailed(error);
}

bool PropertyInspector::commit(const PropertyRow& row, const PropValue& value) {
    if (!editor_ || !object_) return false;
    // A positive series_ means a series is shown, so the edit goes through the chart's text
    // instead of setProperty.
    if (series_ > 0) return commitSeries(row, value);
    QString error;
    if (!editor_->setProperty(object_, row.name, value, &error)) {
        fail(error);
        return false;
    }
    lastError_.clear();
    status_->clear();
    return true;
}

namespace {

bool isChart(const SchemeObject& o) {
    return o.className().compare(u"TChart", Qt::CaseInsensitive) == 0 ||
           o.className().compare(u"TChartTimer", Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList PropertyInspector::seriesNames() const {
    QStringList out;
    if (!object_ || !isChart(*object_)) return out;
    // Entry 0 is the chart's own name and entry n is child n, matching series_. A child without a
    // string Title is named SeriesN, so the second untitled child gives Series2.
    out << object_->name();
    int n = 0;
    for (const TextObject& child : object_->children()) {
        ++n;
        const Property* title = child.find(u"Title");
        const QString t =
            title && title->value.kind == PropValue::Kind::String ? title->value.text : QString();
        out << (t.isEmpty() ? QStringLiteral("Series") + QString::number(n) : t);
    }
    return out;
}

void PropertyInspector::fillSeries() {
    const QStringList names = seriesNames();
    // No object, or a non-chart object, gives an empty list, which hides the row.
    seriesRow_->setVisible(!names.isEmpty());
    seriesBox_->clear();
    seriesBox_->addItems(names);
    // An index past the list, as after switching to a non-chart object, resets to the chart
    // itself.
    if (series_ >= names.size()) series_ = 0;
    seriesBox_->setCurrentIndex(series_);
}

void PropertyInspector::selectSeries(int index) {
    // index may equal children().size(), since index 0 is the chart and index k is child k-1.
    if (!object_ || index < 0 || index > int(object_->children().size())) return;
    series_ = index;
    rebuild();
}

SchemeObject PropertyInspector::shown() const {
    if (series_ > 0 && object_ && size_t(series_) <= object_->children().size())
        return SchemeObject(object_->children()[size_t(series_ - 1)]);
    // With no object an empty SchemeObject is returned, so callers read empty values instead of
    // dereferencing null.
    return object_ ? *object_ : SchemeObject();
}

bool PropertyInspector::commitSeries(const PropertyRow& row, const PropValue& value) {
    SchemeObject series = shown();
    // The value is first checked as for any object, against the editor's scheme.
    QString error = checkPropertyValue(editor_->scheme(), series, row.name, value);
    if (row.name.compare(u"Name", Qt::CaseInsensitive) == 0) {
        // A series is named within its chart only.
        error = value.kind == PropValue::Kind::String && SchemeObject::isValidName(value.text)
                    ? QString()
                    : kInvalidNameError.arg(value.text);
        if (error.isEmpty()) series.setName(value.text);
    } else if (error.isEmpty()) {
        series.set(row.name, value);
    }
    if (!error.isEmpty()) {
        fail(error);
        return false;
    }
    // The chart's text with the changed series, read back as one edit.
    SchemeObject next = *object_;
    // The changed series replaces child series_-1 in a copy of the chart, and setObjectText
    // applies the whole text, so the change is a single edit.
    next.text().children[size_t(series_ - 1)] = series.text();
    ObjectTextError err;
    if (!editor_->setObjectText(object_, next.toTextLines().join(u'\n'), &err)) {
        fail(err.text());
        return false;
    }
    lastError_.clear();
    status_->clear();
    return true;
}

bool PropertyInspector::editProperty(const QString& property, const QString& text) {
    const PropertyRow* row = rowNamed(property);
    if (!row || !object_) {
        fail(QStringLiteral("Нет свойства %1").arg(property));
        return false;
    }
    // The row is copied because rowNamed points into rows_, which the commit's objectChanged
    // handler may reassign.
    const PropertyRow copy = *row;
    QString error;
    const auto value = parsePropertyText(copy, text, &error);
    if (!value) {
        fail(error);
        return false;
    }
    return commit(copy, *value);
}

bool PropertyInspector::commitPicture(const PropertyRow& row) {
    // Pictures are set only on the object itself, never on a series. A cancelled file choice
    // returns false without a message.
    if (!editor_ || !object_ || !choosePictureFile || series_ > 0) return false;
    const QString path = choosePictureFile(this);
    if (path.isEmpty()) return false;
    QFile f(path);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    // A file that cannot be opened, is empty, or is not a recognised picture is reported through
    // fail with its path.
    if (bytes.isEmpty() || sniffPictureFile(bytes) == PictureFormat::None) {
        fail(QStringLiteral("Не удалось загрузить рисунок ") + path);
        return false;
    }
    return editor_->setPictures(object_, {{row.name, bytes}});
}

bool PropertyInspector::commitFont() {
    if (!editor_ || !object_ || !chooseFont || series_ > 0) return false;
    // The dialog starts from the object's font. A size below 1 becomes 1, and the fsBold,
    // fsItalic, fsUnderline and fsStrikeOut names set the matching flags.
    QFont current(object_->fontName());
    current.setPointSize(qMax(1, object_->fontSize()));
    const QStringList style = object_->fontStyle();
    current.setBold(style.contains(QStringLiteral("fsBold"), Qt::CaseInsensitive));
    current.setItalic(style.contains(QStringLiteral("fsItalic"), Qt::CaseInsensitive));
    current.setUnderline(style.contains(QStringLiteral("fsUnderline"), Qt::CaseInsensitive));
    current.setStrikeOut(style.contains(QStringLiteral("fsStrikeOut"), Qt::CaseInsensitive));
    const auto chosen = chooseFont(this, current);
    if (!chosen) return false;
    QStringList styles;
    if (chosen->bold()) styles << QStringLiteral("fsBold");
    if (chosen->italic()) styles << QStringLiteral("fsItalic");
    if (chosen->underline()) styles << QStringLiteral("fsUnderline");
    if (chosen->strikeOut()) styles << QStringLiteral("fsStrikeOut");
    // Heights as the files keep them: minus the character height in pixels at 96 dpi.
    const int points = chosen->pointSize() > 0 ? chosen->pointSize() : 8;
    // Adding 36 rounds to the nearest pixel: 10 pt gives (960+36)/72 = 13, stored as -13, and 8 pt
    // gives (768+36)/72 = 11, stored as -11.
    const int height = -((points * 96 + 36) / 72);
    // One edit for the whole font: apply through the object text path.
    SchemeObject next = *object_;
    next.setFontName(chosen->family());
    next.setFontHeight(height);
    next.setFontStyle(styles);
    QStringList lines = next.toTextLines();
    ObjectTextError err;
    if (!editor_->setObjectText(object_, lines.join(QStringLiteral("\r\n")), &err)) {
        fail(err.text());
        return false;
    }
    return true;
}

QWidget* PropertyInspector::makeEditor(const PropertyRow& row) {
    QWidget* w = nullptr;
    const QString name = row.name;
    // rowOf looks the row up again by name when the widget fires, since rows_ may have been
    // replaced after the widget was made. A row that has gone makes the click do nothing.
    auto rowOf = [this, name]() -> std::optional<PropertyRow> {
        if (const PropertyRow* r = rowNamed(name)) return *r;
        return std::nullopt;
    };
    // HelpKeyword gets the script button whatever its type, so it never reaches the type switch.
    if (row.name.compare(u"HelpKeyword", Qt::CaseInsensitive) == 0) {
        // The object's script opens in the script editor ("Редактор сценариев").
        auto* button = new QPushButton(QStringLiteral("Редактор сценариев"));
        button->setObjectName(QStringLiteral("scriptEditor"));
        connect(button, &QPushButton::clicked, this, [this, rowOf, name] {
            if (!object_ || !editScript) return;
            const auto text = editScript(this, shown().string(name));
            if (text)
                if (auto r = rowOf()) commit(*r, PropValue::ofString(*text));
        });
        button->setProperty(kRowProperty, row.name);
        return button;
    }
    switch (row.type) {
    case PropertyType::Boolean: {
        auto* box = new QCheckBox;
        connect(box, &QCheckBox::toggled, this, [this, rowOf](bool on) {
            // updating_ is set while values are loaded, so setChecked in refreshValues does not
            // commit a value back.
            if (updating_) return;
            if (auto r = rowOf()) commit(*r, PropValue::ofBool(on));
        });
        w = box;
        break;
    }
    case PropertyType::Enumeration: {
        const QStringList values = enumerationValues(row.name);
        // An enumeration without known values falls through to a plain line edit.
        if (!values.isEmpty()) {
            auto* combo = new QComboBox;
            combo->setEditable(true);
            combo->addItems(values);
            // The combo stays editable. Both picking an item and finishing typed text commit
            // through editProperty, which parses the text.
            connect(combo, &QComboBox::activated, this, [this, combo, name](int) {
                if (!updating_) editProperty(name, combo->currentText());
            });
            connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this, combo, name] {
                if (!updating_) editProperty(name, combo->currentText());
            });
            w = combo;
            break;
        }
        [[fallthrough]];
    }
    case PropertyType::Number:
    case PropertyType::Text:
    case PropertyType::Set:
    case PropertyType::Colour: {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("value"));
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, name] {
            if (!updating_) editProperty(name, edit->text());
        });
        // Colours get a ... button beside the line edit. The chosen colour is committed as the
        // number colorFromQColor returns, through the same text path as typed input.
        if (row.type != PropertyType::Colour) {
            w = edit;
            break;
        }
        auto* holder = new QWidget;
        auto* lay = new QHBoxLayout(holder);
        lay->setContentsMargins(0, 0, 0, 0);
        auto* pick = new QPushButton(QStringLiteral("..."));
        pick->setMaximumWidth(28);
        lay->addWidget(edit, 1);
        lay->addWidget(pick);
        connect(pick, &QPushButton::clicked, this, [this, name] {
            if (!object_ || !chooseColor) return;
            const auto c = chooseColor(this, colorToQColor(shown().color(name)));
            if (c) editProperty(name, QString::number(colorFromQColor(*c)));
        });
        w = holder;
        break;
    }
    case PropertyType::Strings: {
        auto* button = new QPushButton;
        connect(button, &QPushButton::clicked, this, [this, rowOf, name] {
            if (!object_ || !editStrings) return;
            const auto lines = editStrings(this, shown().strings(name));
            if (lines)
                if (auto r = rowOf()) commit(*r, PropValue::ofStrings(*lines));
        });
        w = button;
        break;
    }
    case PropertyType::Picture: {
        auto* button = new QPushButton;
        connect(button, &QPushButton::clicked, this, [this, rowOf] {
            if (auto r = rowOf()) commitPicture(*r);
        });
        w = button;
        break;
    }
    case PropertyType::Font: {
        auto* button = new QPushButton;
        connect(button, &QPushButton::clicked, this, [this] { commitFont(); });
        w = button;
        break;
    }
    case PropertyType::Collection:
        w = new QLabel;
        break;
    }
    // The row's name is tagged on the widget so editorFor can find it.
    w->setProperty(kRowProperty, row.name);
    return w;
}

void PropertyInspector::rebuild() {
    updating_ = true;
    // updating_ stays set while widgets are deleted and created, so no signal from them commits a
    // value.
    table_->clearContents();
    table_->setRowCount(0);
    rows_.clear();
    // An object no longer found in the editor's scheme is dropped before any of its properties are
    // read.
    if (object_ && editor_ && editor_->scheme().indexOf(object_) < 0) object_ = nullptr;
    fillSeries();
    if (object_) {
        rows_ = propertyRows(shown());
        table_->setRowCount(int(rows_.size()));
        for (size_t i = 0; i < rows_.size(); ++i) {
            auto* item = new QTableWidgetItem(rows_[i].name);
            item->setFlags(Qt::ItemIsEnabled);
            table_->setItem(int(i), 0, item);
            table_->setCellWidget(int(i), 1, makeEditor(rows_[i]));
        }
    }
    table_->resizeColumnToContents(0);
    updating_ = false;
    refreshValues();
}

void PropertyInspector::refreshValues() {
    updating_ = true;
    fillSeries();
    // The caption shows the object's namePerem and the title its name; with no object both return
    // to their defaults.
    caption_->setText(object_ ? object_->namePerem() : QString());
    setWindowTitle(object_ ? QStringLiteral("Редактор свойств: ") + object_->name()
                           : QStringLiteral("Редактор свойств"));
    const SchemeObject target = shown();
    // The loop also stops at rows_.size(), in case the table and rows_ differ in length.
    for (int i = 0; object_ && i < table_->rowCount() && size_t(i) < rows_.size(); ++i) {
        const PropertyRow& row = rows_[size_t(i)];
        const QString text = propertyText(target, row);
        if (QTableWidgetItem* item = table_->item(i, 0)) {
            QFont f = item->font();
            f.setBold(row.stored); // stored values stand out from defaults
            item->setFont(f);
        }
        QWidget* w = table_->cellWidget(i, 1);
        // The widget kind decides how the text is shown. True, in any case, checks a box, and a
        // button shows ... when the text is empty. A colour holder gets the text in its inner line
        // edit.
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            box->setChecked(text.compare(u"True", Qt::CaseInsensitive) == 0);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            combo->setCurrentText(text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setText(text);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            button->setText(text.isEmpty() ? QStringLiteral("...") : text);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(text);
        } else if (w) {
            if (auto* inner = w->findChild<QLineEdit*>()) inner->setText(text);
        }
    }
    updating_ = false;
}

} // namespace kordan::ui
