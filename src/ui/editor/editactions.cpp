/*
 * Opens an object's special properties according to its class name, and moves scheme text between
 * the editor and the system clipboard. specialPropertiesOf sorts the object into a kind.
 * showSpecialProperties then opens the two-picture dialog, shows the chart view, or reports that
 * the object has none.
 */
#include "ui/editor/editactions.h"

#include "ui/editor/chartviewdialog.h"
#include "ui/editor/twopicturedialog.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>

namespace kordan::ui {

// Class names are compared without regard to case, so "tchart" counts as a chart. Any other name,
// an empty one included, gives None.
SpecialProperties specialPropertiesOf(const SchemeObject& o) {
    const QString& c = o.className();
    if (c.compare(u"TChart", Qt::CaseInsensitive) == 0 || c.compare(u"TChartTimer", Qt::CaseInsensitive) == 0)
        return SpecialProperties::Chart;
    if (c.compare(u"TimageVS", Qt::CaseInsensitive) == 0 || c.compare(u"TImageVS2", Qt::CaseInsensitive) == 0)
        return SpecialProperties::TwoPictures;
    return SpecialProperties::None;
}

void showSpecialProperties(QWidget* parent, SchemeEditor& editor, SchemeObject* object,
                           const std::function<void(const QString&)>& message) {
    if (!object) return;
    // When a message callback is given it receives the text in place of the message box, so a
    // caller can collect the text without any dialog appearing.
    auto tell = [&](const QString& text) {
        if (message)
            message(text);
        else
            QMessageBox::information(parent, QStringLiteral("Специальные свойства"), text);
    };
    switch (specialPropertiesOf(*object)) {
    case SpecialProperties::TwoPictures: {
        TwoPictureDialog dlg(editor, object, parent);
        dlg.exec();
        break;
    }
    case SpecialProperties::Chart:
        showChartView(parent, editor, object);
        break;
    case SpecialProperties::None:
        tell(kNoSpecialProperties);
        break;
    }
}

bool copyToClipboard(const SchemeEditor& editor) {
    const QString text = editor.copyText();
    // With nothing framed, the clipboard keeps its previous contents.
    if (text.isEmpty()) return false;
    QApplication::clipboard()->setText(text);
    return true;
}

PasteResult pasteFromClipboard(SchemeEditor& editor, RandomSource& random) {
    return editor.paste(QApplication::clipboard()->text(), random);
}

} // namespace kordan::ui
