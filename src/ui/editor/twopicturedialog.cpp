/*
 * Edits the two pictures of a two-state object before they are given to it in one step. The
 * constructor copies the object's current PicOn and PicOFF picture files into on_ and off_, and
 * the dialog then works only on those byte copies. preset and the two load buttons replace the
 * copies, and show redraws the matching thumbnail. Only apply, which accept calls, hands both
 * copies to the editor's setPictures. choosePictureFile is a replaceable hook that the buttons ask
 * for a path; an empty path leaves the picture as it was.
 */
#include "ui/editor/twopicturedialog.h"

#include "model/schemes/picture.h"
#include "ui/okcancel.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordan::ui {

TwoPictureDialog::TwoPictureDialog(SchemeEditor& editor, SchemeObject* object, QWidget* parent)
    : QDialog(parent), editor_(editor), object_(object), onView_(new QLabel(this)),
      offView_(new QLabel(this)), error_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Изображения двух состояний"));
    // A null object leaves both byte arrays empty, and object_ is still passed as it is to
    // setPictures on apply.
    if (object_) {
        on_ = object_->pictureFile(u"PicOn");
        off_ = object_->pictureFile(u"PicOFF");
    }
    for (QLabel* v : {onView_, offView_}) {
        v->setMinimumSize(96, 96);
        v->setAlignment(Qt::AlignCenter);
        v->setFrameShape(QFrame::Box);
    }
    auto* loadOnButton = new QPushButton(QStringLiteral("Загрузить..."), this);
    auto* loadOffButton = new QPushButton(QStringLiteral("Загрузить..."), this);
    connect(loadOnButton, &QPushButton::clicked, this, [this] {
        if (choosePictureFile) {
            const QString p = choosePictureFile(this);
            if (!p.isEmpty()) loadOn(p);
        }
    });
    connect(loadOffButton, &QPushButton::clicked, this, [this] {
        if (choosePictureFile) {
            const QString p = choosePictureFile(this);
            if (!p.isEmpty()) loadOff(p);
        }
    });
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Включен"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Отключен"), this), 0, 1);
    grid->addWidget(onView_, 1, 0);
    grid->addWidget(offView_, 1, 1);
    grid->addWidget(loadOnButton, 2, 0);
    grid->addWidget(loadOffButton, 2, 1);
    error_->setStyleSheet(QStringLiteral("color: #b00000"));
    auto* buttons = okCancelButtons(this);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addWidget(error_);
    lay->addWidget(buttons);
    // The hook is set after the buttons are connected, but the lambdas read it at click time, so a
    // caller or test may replace it after construction.
    choosePictureFile = [](QWidget* p) {
        return QFileDialog::getOpenFileName(
            p, QStringLiteral("Открыть рисунок"), QString(),
            QStringLiteral("Рисунки (*.bmp *.jpg *.jpeg *.ico *.png *.wmf *.emf)"));
    };
    // Both thumbnails are drawn once from what the object held.
    show(true);
    show(false);
}

void TwoPictureDialog::show(bool on) {
    QLabel* view = on ? onView_ : offView_;
    // When the bytes do not decode to an image the view shows text instead; otherwise the image is
    // scaled to fit 96x96 keeping its proportions, so 192x96 becomes 96x48.
    const QImage img = decodePictureFile(on ? on_ : off_);
    if (img.isNull())
        view->setText(QStringLiteral("(нет)"));
    else
        view->setPixmap(QPixmap::fromImage(img.scaled(96, 96, Qt::KeepAspectRatio)));
}

void TwoPictureDialog::preset(const QImage& on, const QImage& off) {
    // Presets are stored re-encoded as bitmap files, so onFile and offFile then hold bitmap bytes
    // whatever the source images were.
    on_ = encodePictureFile(on, PictureFormat::Bitmap);
    off_ = encodePictureFile(off, PictureFormat::Bitmap);
    show(true);
    show(false);
}

bool TwoPictureDialog::load(bool on, const QString& path) {
    QFile f(path);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    // An unreadable file and one whose bytes are no known picture format get the same message, and
    // the stored picture and its view stay as they were.
    if (bytes.isEmpty() || sniffPictureFile(bytes) == PictureFormat::None) {
        error_->setText(QStringLiteral("Не удалось загрузить рисунок ") + path);
        return false;
    }
    error_->clear();
    (on ? on_ : off_) = bytes;
    show(on);
    return true;
}

bool TwoPictureDialog::apply() {
    // Both pictures go in a single setPictures call, so the object gets them as one edit.
    return editor_.setPictures(object_, {{QStringLiteral("PicOn"), on_}, {QStringLiteral("PicOFF"), off_}});
}

void TwoPictureDialog::accept() {
    // The result of apply is not checked; the dialog closes either way.
    apply();
    QDialog::accept();
}

} // namespace kordan::ui
