#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_stream.h"

namespace eng {

class AudioDevice;

// The mixer: buses with volume, mute and effects, and a fixed table of voices, mixed to
// stereo float at 44100 Hz for a device.
//
// Threads: everything but `mix` belongs to the main thread. `mix` runs on the device thread.
// The two share one mutex that either side holds only to copy a few values: the device
// thread copies the voice and bus settings at the start of a mix and reports finished voices
// at its end, and mixes with the lock released. The device thread never allocates and never
// releases a stream; a stream replaced during a mix is kept alive until that mix ends.
class AudioServer {
 public:
  static constexpr int kMaxBuses = 8;
  static constexpr int kMaxBusEffects = 8;
  // Mixing works in blocks of this many frames; volume changes ramp over one block.
  static constexpr int kMixBlock = 512;

  explicit AudioServer(int voice_capacity = 128);
  ~AudioServer();
  AudioServer(const AudioServer&) = delete;
  AudioServer& operator=(const AudioServer&) = delete;

  // The server of the process, or null when none exists (tests without audio, the dedicated
  // server). The first server constructed registers itself until it is destroyed.
  static AudioServer* get();

  // Closes the previous device and opens this one; false (and no device) when it fails to open.
  bool set_device(std::unique_ptr<AudioDevice> device);
  AudioDevice* device() const;

  // Buses. "Master" is bus 0 and always exists; every other bus mixes into it.
  int bus_count() const;
  // Returns the new bus's index, or -1 when the name is taken or there is no room.
  int add_bus(std::string name);
  // -1 when no bus has this name.
  int get_bus_index(std::string_view name) const;
  // Empty for an index that names no bus.
  const std::string& bus_name(int bus) const;
  void set_bus_volume_db(int bus, float db);
  float bus_volume_db(int bus) const;
  void set_bus_mute(int bus, bool mute);
  bool is_bus_mute(int bus) const;

  // Effects run in order before the bus volume. They stay on the bus for the server's life.
  bool add_bus_effect(int bus, std::shared_ptr<AudioEffect> effect);
  int bus_effect_count(int bus) const;
  AudioEffect* bus_effect(int bus, int index) const;
  template <class T>
  T* find_bus_effect(int bus) const {
    for (int i = 0; i < bus_effect_count(bus); ++i) {
      if (auto* effect = dynamic_cast<T*>(bus_effect(bus, i))) return effect;
    }
    return nullptr;
  }

  int voice_capacity() const;
  int voices_in_use() const;

  // Device thread: writes the next `frames` frames of interleaved stereo to `out`.
  void mix(float* out, int frames);

 private:
  friend class AudioVoice;
  struct State;

  int acquire_voice();
  void release_voice(int voice);
  void voice_play(int voice, std::shared_ptr<const AudioStream> stream, double from_seconds);
  void voice_stop(int voice);
  bool voice_is_playing(int voice) const;
  double voice_position(int voice) const;
  void voice_set_gain(int voice, float left, float right);
  void voice_set_pitch_scale(int voice, float pitch);
  void voice_set_paused(int voice, bool paused);
  void voice_set_bus(int voice, int bus);

  std::unique_ptr<State> state_;
  std::unique_ptr<AudioDevice> device_;
};

// One voice of the server, held by a player. Moves, does not copy; releases its slot on
// destruction. A default or failed voice is invalid and every call on it does nothing.
// Main thread only.
class AudioVoice {
 public:
  AudioVoice() = default;
  // Takes a free slot; invalid when the server has none left.
  explicit AudioVoice(AudioServer& server);
  ~AudioVoice();
  AudioVoice(AudioVoice&& other) noexcept;
  AudioVoice& operator=(AudioVoice&& other) noexcept;

  bool valid() const { return server_ != nullptr; }

  // Starts `stream` from the given offset; a null stream stops the voice.
  void play(std::shared_ptr<const AudioStream> stream, double from_seconds = 0.0);
  void stop();
  // True from `play` until the stream ran out or `stop`; a paused voice is still playing.
  bool is_playing() const;
  // Seconds into the stream, as of the last mix.
  double playback_position() const;

  // Linear gain per channel. A change while playing ramps over one mix block.
  void set_gain(float left, float right);
  // Playback rate, clamped to 0.5 .. 2; changes pitch and duration alike.
  void set_pitch_scale(float pitch);
  // A paused voice holds its place and is silent.
  void set_paused(bool paused);
  void set_bus(int bus);

 private:
  void reset();

  AudioServer* server_ = nullptr;
  int index_ = -1;
};

}  // namespace eng
