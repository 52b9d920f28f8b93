#include "scripts/soundplayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace kordan {

std::atomic<bool>& soundPlaying() {
    static std::atomic<bool> flag{false};
    return flag;
}

void playSoundFile(const QString& path) {
    if (!QCoreApplication::instance() || !QFileInfo(path).isReadable()) return;
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    soundPlaying() = true;
    auto finish = [effect] {
        soundPlaying() = false;
        effect->deleteLater();
    };
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect, finish] {
        if (effect->status() == QSoundEffect::Error) finish();
    });
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect, finish] {
        if (!effect->isPlaying()) finish();
    });
    effect->setSource(QUrl::fromLocalFile(path));
    effect->play();
}

} // namespace kordan
