#pragma once
// Registers the media models with the archive (fnd::archive), so archived group dictionaries and
// audio-track arrays can hold model objects. Safe to call from any thread, any number of times.

namespace VLMediaModels {
void registerArchiveClasses();
}
