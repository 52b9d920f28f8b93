// The Qt Multimedia player on this machine, which has no audio output: it
// must neither crash nor hang, and its playing flag must come down.
#include "core/engine_recorder.h"
#include "scripts/soundplayer.h"

#include <QDataStream>
#include <QFile>
#include <QElapsedTimer>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifdef KORDAN_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QMediaDevices>
#endif

using namespace kordan;

namespace {

// A 16-bit mono PCM WAV of `samples` samples at 8000 Hz; `cut` bytes are
// dropped from the end (a truncated file keeps its header's sizes).
void writeWav(const QString& path, int samples, int cut = 0) {
    // Builds the standard 44-byte header. The RIFF size is 36 plus the data bytes, the byte rate
    // is 8000 × 2 = 16000, and the block align is 2.
    QByteArray data;
    QDataStream s(&data, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    const quint32 bytes = quint32(samples) * 2;
    s.writeRawData("RIFF", 4);
    s << quint32(36 + bytes);
    s.writeRawData("WAVEfmt ", 8);
    // Format chunk of 16 bytes: PCM, one channel, 8000 Hz, byte rate, block align, 16 bits.
    s << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    s.writeRawData("data", 4);
    s << bytes;
    for (int i = 0; i < samples; ++i)
        s << qint16((i % 20 < 10) ? 8000 : -8000);
    // Bytes are cut after the sizes are written, so the header still claims the full length.
    data.chop(cut);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Runs the event loop until `done` holds or `ms` have passed.
bool waitFor(const std::function<bool()>& done, int ms) {
    // WaitForMoreEvents blocks until some event arrives. The 10 ms timer guarantees one, so the
    // loop checks the condition and the time limit regularly.
    QTimer wake;
    wake.start(10);
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

class Sound : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList logged;
    void SetUp() override { kordan::test::ensureApp(); }
};

// Both plays are refused, and the missing output is logged only once.
TEST_F(Sound, WithoutAnAudioOutputNothingStartsAndItIsLoggedOnce) {
    if (!QtSoundPlayer::available()) GTEST_SKIP() << "built without Qt Multimedia";
#ifdef KORDAN_HAVE_MULTIMEDIA
    if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this machine has an audio output";
#endif
    writeWav(dir.filePath("a.wav"), 800);
    QtSoundPlayer p([this](const QString& l) { logged << l; });
    p.play(dir.filePath("a.wav"));
    p.play(dir.filePath("a.wav"));
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(logged, QStringList({"sound: no audio output, sounds are not played"}));
}

TEST_F(Sound, GeneratedAndTruncatedFilesEndWithoutHanging) {
    if (!QtSoundPlayer::available()) GTEST_SKIP() << "built without Qt Multimedia";
    writeWav(dir.filePath("good.wav"), 400);
    writeWav(dir.filePath("cut.wav"), 400, 500);
    QtSoundPlayer p;
    p.setIgnoreMissingOutput(true); // let the sound effect itself meet the missing device
    for (const char* name : {"good.wav", "cut.wav"}) {
        SCOPED_TRACE(name);
        int finished = 0;
        auto c = QObject::connect(&p, &QtSoundPlayer::finished, [&] { ++finished; });
        p.play(dir.filePath(name));
        // Waits only if playback actually started; otherwise no finished signal is expected. The
        // wait is bounded at 10 s so a stuck player fails instead of hanging.
        if (p.isPlaying()) {
            EXPECT_TRUE(waitFor([&] { return finished > 0; }, 10000));
        }
        EXPECT_FALSE(p.isPlaying());
        QObject::disconnect(c);
    }
    // A newer sound replaces the one playing; stop() brings the flag down.
    p.play(dir.filePath("good.wav"));
    p.play(dir.filePath("good.wav"));
    p.stop();
    EXPECT_FALSE(p.isPlaying());
    p.play(dir.filePath("missing.wav"));
    EXPECT_FALSE(p.isPlaying());
}

// Sounds/top.wav also exists, but the program folder wins. A backslash path and an absolute path
// are both found. An empty or unknown name gives "".
TEST(SoundFiles, FoundAsGivenThenInTheProgramFolderThenInSounds) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("Sounds");
    for (const char* f : {"top.wav", "Sounds/deep.wav", "Sounds/top.wav"}) {
        QFile w(dir.filePath(f));
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(findSoundFile("top.wav", dir.path()), dir.filePath("top.wav"));
    EXPECT_EQ(findSoundFile("deep.wav", dir.path()), dir.filePath("Sounds/deep.wav"));
    EXPECT_EQ(findSoundFile("Sounds\\deep.wav", dir.path()), dir.filePath("Sounds/deep.wav"));
    EXPECT_EQ(findSoundFile(dir.filePath("top.wav"), "/nowhere"), dir.filePath("top.wav"));
    EXPECT_EQ(findSoundFile("none.wav", dir.path()), "");
    EXPECT_EQ(findSoundFile("", dir.path()), "");
}

// 400 samples give 800 PCM bytes. Cutting 501 of 844 bytes leaves 299 data bytes, and only whole
// 2-byte samples are read, giving 298.
TEST(SoundFiles, WavReadAsFarAsTheFileHoldsIt) {
    QTemporaryDir dir;
    writeWav(dir.filePath("full.wav"), 400);
    writeWav(dir.filePath("cut.wav"), 400, 501); // ends inside a sample
    QFile junk(dir.filePath("junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("RIFF\x10\0\0\0WAVEdata");
    junk.close();
    const WavFile full = readWavFile(dir.filePath("full.wav"));
    EXPECT_TRUE(full.valid);
    EXPECT_EQ(full.sampleRate, 8000);
    EXPECT_EQ(full.channels, 1);
    EXPECT_EQ(full.bitsPerSample, 16);
    EXPECT_EQ(full.pcm.size(), 800);
    EXPECT_EQ(readWavFile(dir.filePath("cut.wav")).pcm.size(), 298);
    // A file too short to hold a full header and format is not valid, and neither is a missing
    // file.
    EXPECT_FALSE(readWavFile(dir.filePath("junk.wav")).valid);
    EXPECT_FALSE(readWavFile(dir.filePath("none.wav")).valid);
}

} // namespace
