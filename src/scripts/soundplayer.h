#pragma once
// Sounds of the workstation: alarms, level sounds of value texts and the
// script command "Проиграть_звук" all play through one player. A new sound
// replaces the one playing, so at most one plays at a time; level sounds
// start only while none plays. Playing never blocks the engine's thread.
#include "common/soundfile.h"
#include "engine/services.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QBuffer;

namespace kordan {

// A WAV file's PCM samples and their format (plain PCM, 8, 16 or 32 bits).
struct WavFile {
    bool valid = false;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    QByteArray pcm; // as far as the file really holds it
};
WavFile readWavFile(const QString& path);

// Plays through Qt Multimedia: the samples go to an audio sink on the main
// thread's event loop (asynchronous, no thread per sound). Without an audio
// output it logs once and plays nothing.
//
// Not QSoundEffect: its loader keeps a thread that its destructor waits for,
// and a sound that never finished loading (no device, a damaged file) made
// that wait endless.
class QtSoundPlayer : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit QtSoundPlayer(std::function<void(const QString&)> log = {}, QObject* parent = nullptr);
    ~QtSoundPlayer() override;

    void play(const QString& path) override;
    bool isPlaying() const override { return playing_; }
    void stop() override;

    // Tests: play even when the system reports no audio output, so the
    // sink's own failure path runs.
    void setIgnoreMissingOutput(bool on) { ignoreMissingOutput_ = on; }
    // Whether a multimedia back end is compiled in.
    static bool available();

signals:
    void finished(); // the playing flag went down (ended, failed or stopped)

private:
    bool outputPresent();
    void logOnce(bool& done, const QString& line);

    std::function<void(const QString&)> log_;
    QObject* sink_ = nullptr; // the playing QAudioSink
    QBuffer* buffer_ = nullptr;
    bool playing_ = false;
    bool ignoreMissingOutput_ = false;
    bool warnedNoOutput_ = false;
    bool warnedNoBackend_ = false;
};

} // namespace kordan
