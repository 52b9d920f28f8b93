#pragma once
// A picture of a scheme as the operator sees it: the canvas layer with all
// objects, rendered off screen (QT_QPA_PLATFORM=offscreen works).
#include <QImage>
#include <QString>

namespace kordan {
class Scheme;
}

namespace kordan::ui {

class TForm1;

// Sizes a scheme window to its content (at least 320 x 240) and grabs its canvas.
QImage renderForm(TForm1& form);

// Encodes the image as PNG and replaces the file atomically.
bool writePngFile(const QImage& image, const QString& pngPath, QString* error);

// Renders the scheme in run mode; a null image and *error set when no
// widget application is running.
QImage renderScheme(Scheme& scheme, QString* error = nullptr);

// Renders the scheme and writes it as a PNG file (replaced atomically).
bool snapshotScheme(Scheme& scheme, const QString& pngPath, QString* error);

} // namespace kordan::ui
