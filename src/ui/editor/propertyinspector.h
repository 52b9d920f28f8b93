#pragma once
// The property inspector: a dockable window listing the current object's
// properties with an editor per type, and the bound variable in a caption
// line. Every edit goes to the scheme editor (so it can be undone and marks
// the scheme modified); a value the property refuses leaves the old one and
// shows why in the status line.
#include "schemes/editing.h"
#include "schemes/editingproperties.h"

#include <QDockWidget>
#include <QPointer>

class QComboBox;
class QLabel;
class QTableWidget;

namespace kordan::ui {

class PropertyInspector : public QDockWidget {
    Q_OBJECT
public:
    explicit PropertyInspector(QWidget* parent = nullptr);

    // The scheme editor whose current object is shown (the active scheme's).
    void setEditor(SchemeEditor* editor);
    SchemeEditor* editor() const { return editor_; }
    SchemeObject* object() const { return object_; }
    void setObject(SchemeObject* object);
    void clear() { setObject(nullptr); }

    // The caption line: the bound variable ("NamePerem").
    QString captionText() const;
    // The row editors, for the shortcuts of other windows and for tests.
    QStringList propertyNames() const;
    QWidget* editorFor(const QString& property) const;
    // Edits a property from its text as the row editor does; false (and the
    // old value kept) when the property refuses it.
    bool editProperty(const QString& property, const QString& text);
    QString lastError() const { return lastError_; }

    // Charts: "Выбор линии графика" chooses the chart itself (0) or one of its
    // series (1..n), named by their titles or "Series" followed by the number.
    QStringList seriesNames() const;
    void selectSeries(int index);
    int selectedSeries() const { return series_; }

    // Dialogs the rows open; tests replace them.
    std::function<QString(QWidget*)> choosePictureFile;
    std::function<std::optional<QStringList>(QWidget*, const QStringList&)> editStrings;
    std::function<std::optional<QColor>(QWidget*, const QColor&)> chooseColor;
    std::function<std::optional<QFont>(QWidget*, const QFont&)> chooseFont;
    // The script editor of the object's script (HelpKeyword): the new text, nullopt when cancelled.
    std::function<std::optional<QString>(QWidget*, const QString&)> editScript;

signals:
    void editFailed(const QString& error);

private:
    void rebuild();
    void refreshValues();
    QWidget* makeEditor(const PropertyRow& row);
    bool commit(const PropertyRow& row, const PropValue& value);
    bool commitPicture(const PropertyRow& row);
    bool commitFont();
    void fail(const QString& error);
    const PropertyRow* rowNamed(const QString& name) const;
    // What the rows show: the object, or the chosen series of a chart.
    SchemeObject shown() const;
    bool commitSeries(const PropertyRow& row, const PropValue& value);
    void fillSeries();
    void followMode();

    QPointer<SchemeEditor> editor_;
    SchemeObject* object_ = nullptr;
    QLabel* caption_;
    QLabel* status_;
    QTableWidget* table_;
    QWidget* seriesRow_;
    QComboBox* seriesBox_;
    int series_ = 0;
    std::vector<PropertyRow> rows_;
    QString lastError_;
    bool updating_ = false;
    QMetaObject::Connection changed_, removed_, current_, destroyed_, mode_;
};

} // namespace kordan::ui
