#pragma once
// The two-picture dialog of a two-state picture: its "on" and "off" pictures
// side by side, each replaceable from a picture file; OK gives both to
// PicOn and PicOFF of the object in one edit.
#include "schemes/editing.h"

#include <QDialog>
#include <functional>

class QLabel;

namespace kordan::ui {

class TwoPictureDialog : public QDialog {
    Q_OBJECT
public:
    TwoPictureDialog(SchemeEditor& editor, SchemeObject* object, QWidget* parent = nullptr);

    // Presets (the lamp or switch pictures of a new object).
    void preset(const QImage& on, const QImage& off);
    // Replaces a picture from a file; false when the file is not a picture.
    bool loadOn(const QString& path) { return load(true, path); }
    bool loadOff(const QString& path) { return load(false, path); }
    const QByteArray& onFile() const { return on_; }
    const QByteArray& offFile() const { return off_; }

    // Gives both pictures to the object.
    bool apply();
    void accept() override;

    std::function<QString(QWidget*)> choosePictureFile;

private:
    bool load(bool on, const QString& path);
    void show(bool on);

    SchemeEditor& editor_;
    SchemeObject* object_;
    QByteArray on_, off_;
    QLabel* onView_;
    QLabel* offView_;
    QLabel* error_;
};

} // namespace kordan::ui
