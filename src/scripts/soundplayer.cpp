/*
 * Reads PCM WAV files into memory and plays them through a QAudioSink fed from a QBuffer, one
 * sound at a time. play checks the file, stops any current sound and starts a new sink. Once that
 * sink goes idle or fails, stop runs from the event loop, tears down the sink and buffer, and
 * emits finished. Without the multimedia back end, play only logs once and stop does nothing.
 */
#include "scripts/soundplayer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtEndian>

#ifdef KORDAN_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#endif

namespace kordan {

WavFile readWavFile(const QString& path) {
    WavFile w;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return w;
    // Sounds are short; a file beyond this is not one of them.
    if (f.size() > 64 * 1024 * 1024) return w;
    const QByteArray all = f.readAll();
    // The header must read RIFF at offset 0 and WAVE at offset 8; chunks start at offset 12.
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE") return w;
    qsizetype pos = 12;
    bool haveFormat = false;
    while (pos + 8 <= all.size()) {
        const QByteArray id = all.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(all.constData() + pos + 4);
        const qsizetype body = pos + 8;
        // In fmt, the format tag sits at offset 0, channels at 2, sample rate at 4 and bits per
        // sample at 14, all little-endian.
        if (id == "fmt " && body + 16 <= all.size()) {
            const quint16 tag = qFromLittleEndian<quint16>(all.constData() + body);
            w.channels = qFromLittleEndian<quint16>(all.constData() + body + 2);
            w.sampleRate = int(qFromLittleEndian<quint32>(all.constData() + body + 4));
            w.bitsPerSample = qFromLittleEndian<quint16>(all.constData() + body + 14);
            haveFormat = tag == 1; // plain PCM only
        } else if (id == "data") {
            // A truncated file holds less than its header says: play what is there.
            const qsizetype held = qMin<qsizetype>(qsizetype(size), all.size() - body);
            w.pcm = all.mid(body, held);
            break;
        }
        // Chunks are padded to an even length: a chunk at 12 of size 25 is followed by one at 12 +
        // 8 + 25 + 1 = 46.
        pos = body + qsizetype(size) + (size & 1);
    }
    // A data chunk met before fmt ends the walk with no format, so such a file is invalid.
    w.valid = haveFormat && w.channels >= 1 && w.channels <= 8 && w.sampleRate >= 1000 &&
              w.sampleRate <= 384000 && (w.bitsPerSample == 8 || w.bitsPerSample == 16 || w.bitsPerSample == 32);
    if (!w.valid) w.pcm.clear();
    const int frame = w.channels * w.bitsPerSample / 8;
    // Only whole frames are kept: 2 channels of 16 bits make 4-byte frames, so 1001 bytes become
    // 1000.
    if (w.valid && frame > 0) w.pcm.truncate(w.pcm.size() - w.pcm.size() % frame);
    return w;
}

QtSoundPlayer::QtSoundPlayer(std::function<void(const QString&)> log, QObject* parent)
    : QObject(parent), log_(std::move(log)) {}

QtSoundPlayer::~QtSoundPlayer() {
    // The sink is deleted first because it reads from the buffer.
    delete sink_;
    delete buffer_;
}

bool QtSoundPlayer::available() {
#ifdef KORDAN_HAVE_MULTIMEDIA
    return true;
#else
    return false;
#endif
}

void QtSoundPlayer::logOnce(bool& done, const QString& line) {
    if (!done && log_) log_(line);
    done = true;
}

bool QtSoundPlayer::outputPresent() {
#ifdef KORDAN_HAVE_MULTIMEDIA
    if (ignoreMissingOutput_) return true;
    if (!QMediaDevices::audioOutputs().isEmpty()) return true;
    logOnce(warnedNoOutput_, QStringLiteral("sound: no audio output, sounds are not played"));
    return false;
#else
    return false;
#endif
}

void QtSoundPlayer::play(const QString& path) {
    const QFileInfo info(path);
    // A missing or unreadable file is skipped without a log line.
    if (!info.isFile() || !info.isReadable()) return;
#ifdef KORDAN_HAVE_MULTIMEDIA
    if (!outputPresent()) return;
    WavFile wav = readWavFile(path);
    if (!wav.valid) {
        if (log_) log_(QStringLiteral("sound: %1 is not a PCM WAV file").arg(path));
        return;
    }
    // Stopping the previous sound emits finished for it before the new sound starts.
    stop();
    QAudioFormat format;
    format.setChannelCount(wav.channels);
    format.setSampleRate(wav.sampleRate);
    format.setSampleFormat(wav.bitsPerSample == 8    ? QAudioFormat::UInt8
                           : wav.bitsPerSample == 16 ? QAudioFormat::Int16
                                                     : QAudioFormat::Int32);
    buffer_ = new QBuffer;
    buffer_->setData(wav.pcm);
    buffer_->open(QIODevice::ReadOnly);
    auto* sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format);
    sink_ = sink;
    playing_ = true;
    // Idle: every byte was played; Stopped with an error: no device, or it
    // failed. Either way the sound has ended.
    connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State s) {
        if (sink != sink_) return;
        if (s == QAudio::IdleState || (s == QAudio::StoppedState && sink->error() != QAudio::NoError))
            QTimer::singleShot(0, this, [this, sink] {
                if (sink == sink_) stop();
            });
    });
    sink->start(buffer_);
    // A sink that fails on start is torn down at once, which emits finished.
    if (sink->error() != QAudio::NoError) stop();
#else
    logOnce(warnedNoBackend_, QStringLiteral("sound: built without Qt Multimedia, sounds are not played"));
#endif
}

void QtSoundPlayer::stop() {
#ifdef KORDAN_HAVE_MULTIMEDIA
    if (!sink_) return;
    QAudioSink* sink = static_cast<QAudioSink*>(sink_);
    // sink_ is cleared first, so a deferred stop still pending for this sink finds a mismatch and
    // does nothing.
    sink_ = nullptr;
    // Disconnecting keeps the sink's own change to the stopped state from reaching the handler.
    sink->disconnect(this);
    sink->stop();
    sink->deleteLater();
    delete buffer_; // the sink is stopped: it reads no more
    buffer_ = nullptr;
    playing_ = false;
    emit finished();
#endif
}

} // namespace kordan
