#pragma once
// Sounds of scripts: one WAV file at a time per request, played in the
// background. While any plays the process-wide sound-playing flag is up;
// the level sounds of value texts start a new sound only while it is down.
#include <QString>
#include <atomic>

namespace kordan {

std::atomic<bool>& soundPlaying();

// Plays the file in the background; a missing or unreadable file is ignored.
void playSoundFile(const QString& path);

} // namespace kordan
