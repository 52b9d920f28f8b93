// Commands of the scheme editor beyond selection and moves: the canvas
// settings (background colour and picture, the grid) and the binding step.
#include "common/cp1251.h"
#include "model/schemes/picture.h"
#include "model/schemes/schemefile.h"
#include "schemes/editing.h"

#include <QFile>
#include <QFileInfo>

namespace kordan {

bool SchemeEditor::setBackgroundColor(qint32 color) {
    if (!editable()) return false;
    if (scheme_.backgroundColor == color) return true;
    undo_.record(QStringLiteral("Цвет фона"));
    scheme_.backgroundColor = color;
    touched();
    emit drawnLayerChanged();
    return true;
}

bool SchemeEditor::setBackgroundPicture(const QString& path, QString* error) {
    if (!editable()) return false;
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    const QString name = QFileInfo(path).fileName();
    // The file keeps only the bare name, in cp1251: a name it cannot hold
    // unchanged would find another picture, or none, when the scheme is read.
    if (!isSafeBareFileName(name) || fromCp1251(toCp1251(name)) != name)
        return fail(kPictureNameError.arg(name));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(kPictureOpenError.arg(path));
    const QByteArray bytes = f.readAll();
    if (sniffPictureFile(bytes) == PictureFormat::None || decodePictureFile(bytes).isNull())
        return fail(kPictureOpenError.arg(path));
    undo_.record(QStringLiteral("Фоновый рисунок"));
    scheme_.hasBackground = true;
    scheme_.backgroundName = name;
    scheme_.background = bytes;
    scheme_.backgroundSource = QFileInfo(path).absoluteFilePath();
    touched();
    emit drawnLayerChanged();
    return true;
}

bool SchemeEditor::setGridVisible(bool visible) {
    if (!editable()) return false;
    if (scheme_.gridVisible == visible) return true;
    undo_.record(QStringLiteral("Решетка"));
    scheme_.gridVisible = visible;
    touched();
    emit drawnLayerChanged();
    return true;
}

bool SchemeEditor::setGrid(int step, qint32 color) {
    if (!editable() || step < 1 || step > kMaxGridStep) return false;
    if (scheme_.gridStep == step && scheme_.gridColor == color) return true;
    undo_.record(QStringLiteral("Сетка"));
    scheme_.gridStep = step;
    scheme_.gridColor = color;
    touched();
    emit drawnLayerChanged();
    return true;
}

BindResult SchemeEditor::bindToVariable(SchemeObject* object, const SchemeSet& schemes,
                                        const BindingQuestions& ask, RandomSource& random) {
    if (!editable() || !variables_ || !object || scheme_.indexOf(object) < 0) return {};
    const QString before = object->namePerem();
    const bool had = object->has(u"NamePerem");
    undo_.record(QStringLiteral("Редактировать переменную"));
    const BindResult r = bindObjectToVariable(*object, scheme_, *variables_, schemes, ask, random);
    if (object->namePerem() == before && object->has(u"NamePerem") == had) {
        undo_.cancel(); // only found or told: the scheme did not change
        return r;
    }
    touched();
    emit objectChanged(object);
    return r;
}

} // namespace kordan
