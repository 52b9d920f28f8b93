/*
 * Renders a scheme window off screen and stores the picture as a PNG file. snapshotScheme feeds
 * renderScheme into writePngFile. renderScheme builds a run-mode TForm1 over the scheme with its
 * own CreationTool, and renderForm sizes that window to its content before grabbing the canvas.
 * Failures travel through the optional error string, and writePngFile keeps a message that
 * renderScheme has already set.
 */
#include "ui/snapshot.h"

#include "common/textfile.h"
#include "model/schemes/scheme.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QBuffer>

namespace kordan::ui {
namespace {
constexpr int kMinWidth = 320, kMinHeight = 240, kMargin = 8;
}

QImage renderForm(TForm1& form) {
    const QSize content = form.contentSize();
    // Content plus an 8 px margin, with a 320 x 240 floor: content 500 x 100 gives 508 x 240.
    const QSize size(qMax(kMinWidth, content.width() + kMargin),
                     qMax(kMinHeight, content.height() + kMargin));
    // The canvas, its minimum and the window all take the same size, so the grabbed rectangle lies
    // inside the canvas.
    form.canvas()->setMinimumSize(size);
    form.canvas()->resize(size);
    form.resize(size);
    form.ensurePolished();
    return form.canvas()->grab(QRect(QPoint(0, 0), size)).toImage();
}

bool writePngFile(const QImage& image, const QString& pngPath, QString* error) {
    if (image.isNull()) {
        // The message is set only when empty, so the reason already given by renderScheme survives
        // the chained call in snapshotScheme.
        if (error && error->isEmpty()) *error = QStringLiteral("схема не отрисована");
        return false;
    }
    // The PNG is encoded in memory first, so a failed encoding never touches the file on disk.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        if (error) *error = QStringLiteral("не удалось закодировать PNG");
        return false;
    }
    QString why;
    if (!atomicWriteFile(pngPath, png, &why)) {
        if (error) *error = QStringLiteral("Ошибка записи в файл ") + pngPath + QStringLiteral(": ") + why;
        return false;
    }
    return true;
}

QImage renderScheme(Scheme& scheme, QString* error) {
    // Widgets need a QApplication; a core or GUI-only application, or none at all, makes the cast
    // yield null.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (error) *error = QStringLiteral("нет оконного приложения для отрисовки схемы");
        return QImage();
    }
    // A private creation tool: a pending menu choice of the desktop stays untouched.
    CreationTool tool;
    // A parentless form local to this call; the grabbed image is returned by value before the form
    // is destroyed.
    TForm1 form(scheme, nullptr, tool);
    form.setRunMode(true);
    return renderForm(form);
}

bool snapshotScheme(Scheme& scheme, const QString& pngPath, QString* error) {
    // A null image from a failed render reaches writePngFile, which returns false and keeps the
    // error.
    return writePngFile(renderScheme(scheme, error), pngPath, error);
}

} // namespace kordan::ui
