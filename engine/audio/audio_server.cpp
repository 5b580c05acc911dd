/*
 * Mixes voices into buses and the buses into one stereo signal, split between a main thread that
 * gives orders and a device thread that calls `mix`. Setters write control records under a mutex;
 * `mix` copies them at its start, works unlocked on its own copies block by block, and reports
 * positions and finished plays at its end. A serial raised by each play lets both sides tell a new
 * play from the current one. Replaced streams are freed on the main thread once no mix can be
 * reading them. AudioVoice wraps one voice slot as an owning handle.
 */
#include "engine/audio/audio_server.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/core/math.h"

namespace eng {
namespace {

// Play positions are 32.32 fixed point in frames: exact frame counts at any pitch, no drift.
constexpr int kFracBits = 32;
// One whole frame; the low 32 bits of a position are the fraction between two frames.
constexpr std::uint64_t kOne = std::uint64_t(1) << kFracBits;
constexpr float kFracScale = 1.0f / static_cast<float>(kOne);
// The lower limit also keeps the step above zero, and `mix_voice` divides by the step.
constexpr float kMinPitch = 0.5f;
constexpr float kMaxPitch = 2.0f;

AudioServer* g_server = nullptr;

// Zero, negative and NaN times start at the first frame. Half a second becomes 0.5 * kAudioMixRate
// frames, shifted up by 32 bits.
std::uint64_t seconds_to_position(double seconds) {
  return seconds > 0.0 ? static_cast<std::uint64_t>(seconds * kAudioMixRate * double(kOne)) : 0;
}

double position_to_seconds(std::uint64_t position) {
  return static_cast<double>(position) / double(kOne) / kAudioMixRate;
}

// What the main thread asks of a voice; copied by the device thread at the start of a mix.
struct VoiceControl {
  // Borrowed; `State::held` owns the stream.
  const AudioStream* stream = nullptr;
  std::uint32_t serial = 0;  // bumped by every play
  bool active = false;       // false once stopped
  bool paused = false;
  float gain[2] = {1.0f, 1.0f};
  std::uint64_t step = kOne;
  int bus = 0;
  std::uint64_t start = 0;
};

// What the device thread tells the main thread at the end of a mix.
struct VoiceReport {
  // The play that `position` belongs to. If it differs from the control's serial, the report is
  // about an earlier play.
  std::uint32_t seen_serial = 0;
  // The last play that ran to the end of its stream; a stopped one is not recorded here.
  std::uint32_t finished_serial = 0;
  std::uint64_t position = 0;
};

// The device thread's own view of a voice.
struct VoiceMix {
  const AudioStream* stream = nullptr;
  std::uint32_t serial = 0;
  std::uint32_t finished_serial = 0;
  // Cleared by a stop or by the end of the stream. While the serial stays the same it cannot come
  // back on, so only a new play restarts a voice.
  bool running = false;
  bool paused = false;
  std::uint64_t position = 0;
  std::uint64_t step = kOne;
  // The level reached so far; it ramps to `target` within one block, so a volume change does not
  // jump.
  float gain[2] = {0.0f, 0.0f};
  float target[2] = {0.0f, 0.0f};
  int bus = 0;
};

// The effects are raw pointers; their owners sit in BusInfo.
struct BusControl {
  float gain = 1.0f;
  std::array<AudioEffect*, AudioServer::kMaxBusEffects> effects{};
  int effect_count = 0;
};

// The device thread's side of a bus. `gain` trails `control.gain` and catches up over one block.
struct BusMix {
  BusControl control;
  float gain = 1.0f;
  std::array<float, 2 * AudioServer::kMixBlock> buffer{};
};

// The main thread's side of a bus. Volume and mute are kept apart so that unmuting brings the old
// volume back.
struct BusInfo {
  std::string name;
  float volume_db = 0.0f;
  bool mute = false;
  std::vector<std::shared_ptr<AudioEffect>> effects;
};

// Adds `frames` frames of `v` into `dst`, ramping its gain to the target. Returns false once
// the stream has run out.
bool mix_voice(VoiceMix& v, float* dst, int frames) {
  const std::uint64_t end = static_cast<std::uint64_t>(v.stream->frame_count()) << kFracBits;
  const std::uint64_t left = v.position < end ? end - v.position : 0;
  // Output frames until the end, rounded up. With 10 frames left and a step of 1.5 that is 7, read
  // at 0, 1.5, 3 and so on to 9. In blocks of 4, the first call mixes 4 and returns true, the
  // second mixes 3 and returns false.
  const std::uint64_t remaining = (left + v.step - 1) / v.step;
  const int count = static_cast<int>(std::min<std::uint64_t>(remaining, frames));

  const float* data = v.stream->padded_data();
  const float dl = (v.target[0] - v.gain[0]) / static_cast<float>(frames);
  const float dr = (v.target[1] - v.gain[1]) / static_cast<float>(frames);
  float gl = v.gain[0];
  float gr = v.gain[1];
  std::uint64_t pos = v.position;
  const std::uint64_t step = v.step;
  for (int k = 0; k < count; ++k) {
    const std::size_t i = static_cast<std::size_t>(pos >> kFracBits);
    const float f = static_cast<float>(pos & (kOne - 1)) * kFracScale;
    // Linear interpolation. At the last frame `data[i + 1]` lies one past the end, which is why
    // the padded data is read.
    const float s = data[i] + (data[i + 1] - data[i]) * f;
    dst[2 * k] += s * gl;
    dst[2 * k + 1] += s * gr;
    gl += dl;
    gr += dr;
    pos += step;
  }
  v.position = pos;
  // Set outright, so rounding in the running sum does not carry over into the next block.
  v.gain[0] = v.target[0];
  v.gain[1] = v.target[1];
  return static_cast<std::uint64_t>(count) < remaining;
}

// Scales `frames` frames by a gain ramping from `gain` to `target`.
void apply_gain(float* buffer, int frames, float gain, float target) {
  if (gain == target && gain == 1.0f) return;
  const float d = (target - gain) / static_cast<float>(frames);
  for (int k = 0; k < frames; ++k) {
    buffer[2 * k] *= gain;
    buffer[2 * k + 1] *= gain;
    gain += d;
  }
}

}  // namespace

struct AudioServer::State {
  explicit State(int capacity)
      : held(capacity),
        allocated(capacity, false),
        control(capacity),
        report(capacity),
        voices(capacity) {
    // Room is set aside up front so that pushes made under the mutex seldom have to allocate.
    retired.reserve(capacity);
    garbage.reserve(capacity);
    buses.push_back(BusInfo{"Master"});
  }

  // Main thread only.
  std::vector<std::shared_ptr<const AudioStream>> held;  // keeps each voice's stream alive
  std::vector<bool> allocated;
  int in_use = 0;
  std::vector<BusInfo> buses;
  std::vector<std::pair<std::shared_ptr<const AudioStream>, std::uint64_t>>
      retired;  // with their mix
  std::vector<std::shared_ptr<const AudioStream>> garbage;

  // Shared, under `mutex`.
  std::mutex mutex;
  std::vector<VoiceControl> control;
  std::vector<VoiceReport> report;
  std::array<BusControl, kMaxBuses> bus_control{};
  int bus_count = 1;
  int voice_limit = 0;           // one past the highest slot ever used
  std::uint64_t mix_serial = 0;  // mixes begun
  bool mixing = false;

  // Device thread only.
  std::vector<VoiceMix> voices;
  std::array<BusMix, kMaxBuses> bus_mix{};
  int mix_bus_count = 0;
  int mix_voice_limit = 0;

  // Under `mutex`: takes a voice's stream away. One the device thread may be reading waits in
  // `retired` until the mix under way has ended; the rest go to `garbage`, freed unlocked.
  void retire_locked(std::shared_ptr<const AudioStream>& stream) {
    if (!stream) return;
    if (mixing) {
      retired.emplace_back(std::move(stream), mix_serial);
    } else {
      garbage.push_back(std::move(stream));
    }
    stream.reset();
  }

  // Under `mutex`: moves the retired streams that no mix can still be reading to `garbage`.
  void collect_locked() {
    // An entry has to wait only while the mix it was retired in is still running. One retired
    // during mix 7 can go even if mix 8 is already under way, because mix 8 began by copying
    // controls that no longer play it.
    auto keep = std::partition(retired.begin(), retired.end(),
                               [&](const auto& r) { return mixing && r.second == mix_serial; });
    for (auto it = keep; it != retired.end(); ++it) garbage.push_back(std::move(it->first));
    retired.erase(keep, retired.end());
  }

  void sync_in_locked() {
    mix_voice_limit = voice_limit;
    for (int i = 0; i < mix_voice_limit; ++i) {
      const VoiceControl& c = control[i];
      VoiceMix& v = voices[i];
      // A changed serial means a new play: position and gains are taken over as they are, with no
      // ramp from the previous sound. Several plays between two mixes come down to the last one.
      // With the same serial the voice carries on and its gains only get new targets.
      if (v.serial != c.serial) {
        v.serial = c.serial;
        v.stream = c.stream;
        v.position = c.start;
        v.running = c.active && c.stream != nullptr;
        v.gain[0] = v.target[0] = c.gain[0];
        v.gain[1] = v.target[1] = c.gain[1];
      } else {
        v.running = v.running && c.active;
        v.target[0] = c.gain[0];
        v.target[1] = c.gain[1];
      }
      v.paused = c.paused;
      v.step = c.step;
      // A voice may name a bus that has not been added yet; it plays through Master until then.
      v.bus = c.bus < bus_count ? c.bus : 0;
    }
    // A bus starts at its set gain; only later changes ramp.
    for (int b = mix_bus_count; b < bus_count; ++b) bus_mix[b].gain = bus_control[b].gain;
    mix_bus_count = bus_count;
    for (int b = 0; b < bus_count; ++b) bus_mix[b].control = bus_control[b];
  }

  // Covers the voices this mix took in; a slot first used while it ran waits for the next one.
  void sync_out_locked() {
    for (int i = 0; i < mix_voice_limit; ++i) {
      VoiceReport& r = report[i];
      r.seen_serial = voices[i].serial;
      r.finished_serial = voices[i].finished_serial;
      r.position = voices[i].position;
    }
  }

  // `frames` must not exceed kMixBlock, the size of the bus buffers; `mix` cuts longer requests
  // into such blocks.
  void mix_block(float* out, int frames) {
    for (int b = 0; b < mix_bus_count; ++b) std::fill_n(bus_mix[b].buffer.data(), 2 * frames, 0.0f);

    for (int i = 0; i < mix_voice_limit; ++i) {
      VoiceMix& v = voices[i];
      // A paused voice stays running and keeps its position, so it resumes where it was.
      if (!v.running || v.paused) continue;
      if (!mix_voice(v, bus_mix[v.bus].buffer.data(), frames)) {
        v.running = false;
        v.finished_serial = v.serial;
      }
    }

    // Every other bus feeds Master, so Master is finished last.
    for (int b = mix_bus_count - 1; b >= 0; --b) {
      BusMix& bus = bus_mix[b];
      float* buffer = bus.buffer.data();
      // Effects get the signal before the bus volume is applied, and they keep running on a muted
      // bus.
      for (int e = 0; e < bus.control.effect_count; ++e)
        bus.control.effects[e]->process(buffer, frames);
      apply_gain(buffer, frames, bus.gain, bus.control.gain);
      bus.gain = bus.control.gain;
      if (b > 0) {
        float* master = bus_mix[0].buffer.data();
        for (int k = 0; k < 2 * frames; ++k) master[k] += buffer[k];
      }
    }
    std::memcpy(out, bus_mix[0].buffer.data(), sizeof(float) * 2 * frames);
  }

  // Needs the mutex for `bus_control`, and the main thread because it reads `buses`.
  void update_bus_gain_locked(int b) {
    const BusInfo& info = buses[b];
    bus_control[b].gain = info.mute ? 0.0f : db_to_linear(info.volume_db);
  }
};

AudioServer::AudioServer(int voice_capacity)
    : state_(std::make_unique<State>(std::max(voice_capacity, 1))) {
  if (!g_server) g_server = this;
}

AudioServer::~AudioServer() {
  // The device has to stop calling `mix` before the state it works on is destroyed.
  if (device_) device_->close();
  if (g_server == this) g_server = nullptr;
}

AudioServer* AudioServer::get() { return g_server; }

bool AudioServer::set_device(std::unique_ptr<AudioDevice> device) {
  // The old device is closed before the new one opens, so two never pull at the same time. With a
  // null device or a failed open the server is left without one.
  if (device_) device_->close();
  device_.reset();
  if (device && device->open(*this)) device_ = std::move(device);
  return device_ != nullptr;
}

AudioDevice* AudioServer::device() const { return device_.get(); }

int AudioServer::bus_count() const { return static_cast<int>(state_->buses.size()); }

int AudioServer::add_bus(std::string name) {
  State& s = *state_;
  // Bus names are unique: a name already in use gives -1, as does a full table.
  if (bus_count() >= kMaxBuses || get_bus_index(name) >= 0) return -1;
  s.buses.push_back(BusInfo{std::move(name)});
  const int index = bus_count() - 1;
  std::lock_guard lock(s.mutex);
  s.update_bus_gain_locked(index);
  s.bus_control[index].effect_count = 0;
  // Raising the shared count is what makes the next mix take the bus in.
  s.bus_count = bus_count();
  return index;
}

int AudioServer::get_bus_index(std::string_view name) const {
  const auto& buses = state_->buses;
  for (std::size_t i = 0; i < buses.size(); ++i) {
    if (buses[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

const std::string& AudioServer::bus_name(int bus) const {
  static const std::string none;
  return bus >= 0 && bus < bus_count() ? state_->buses[bus].name : none;
}

void AudioServer::set_bus_volume_db(int bus, float db) {
  State& s = *state_;
  if (bus < 0 || bus >= bus_count()) return;
  s.buses[bus].volume_db = db;
  std::lock_guard lock(s.mutex);
  s.update_bus_gain_locked(bus);
}

float AudioServer::bus_volume_db(int bus) const {
  return bus >= 0 && bus < bus_count() ? state_->buses[bus].volume_db : 0.0f;
}

void AudioServer::set_bus_mute(int bus, bool mute) {
  State& s = *state_;
  if (bus < 0 || bus >= bus_count()) return;
  s.buses[bus].mute = mute;
  std::lock_guard lock(s.mutex);
  s.update_bus_gain_locked(bus);
}

bool AudioServer::is_bus_mute(int bus) const {
  return bus >= 0 && bus < bus_count() && state_->buses[bus].mute;
}

bool AudioServer::add_bus_effect(int bus, std::shared_ptr<AudioEffect> effect) {
  State& s = *state_;
  if (!effect || bus < 0 || bus >= bus_count()) return false;
  auto& effects = s.buses[bus].effects;
  if (static_cast<int>(effects.size()) >= kMaxBusEffects) return false;
  // Read before the move empties `effect`. When the owning vector grows it moves the owners, not
  // the effects, so pointers the device thread has copied stay valid.
  AudioEffect* raw = effect.get();
  effects.push_back(std::move(effect));
  std::lock_guard lock(s.mutex);
  BusControl& control = s.bus_control[bus];
  control.effects[control.effect_count++] = raw;
  return true;
}

int AudioServer::bus_effect_count(int bus) const {
  return bus >= 0 && bus < bus_count() ? static_cast<int>(state_->buses[bus].effects.size()) : 0;
}

AudioEffect* AudioServer::bus_effect(int bus, int index) const {
  if (index < 0 || index >= bus_effect_count(bus)) return nullptr;
  return state_->buses[bus].effects[index].get();
}

int AudioServer::voice_capacity() const { return static_cast<int>(state_->allocated.size()); }

int AudioServer::voices_in_use() const { return state_->in_use; }

void AudioServer::mix(float* out, int frames) {
  State& s = *state_;
  {
    // The lock is held only for the copying at both ends, so setters need not wait for the mixing
    // itself. Serial and flag change together with the copy, which lets `retire_locked` know which
    // mix may hold a stream.
    std::lock_guard lock(s.mutex);
    ++s.mix_serial;
    s.mixing = true;
    s.sync_in_locked();
  }
  for (int done = 0; done < frames;) {
    const int n = std::min(kMixBlock, frames - done);
    s.mix_block(out + 2 * done, n);
    done += n;
  }
  std::lock_guard lock(s.mutex);
  s.sync_out_locked();
  s.mixing = false;
}

int AudioServer::acquire_voice() {
  State& s = *state_;
  // Taking the lowest free slot keeps `voice_limit`, and with it the loops of the mix, short.
  const auto it = std::find(s.allocated.begin(), s.allocated.end(), false);
  if (it == s.allocated.end()) return -1;
  *it = true;
  ++s.in_use;
  const int voice = static_cast<int>(it - s.allocated.begin());
  std::lock_guard lock(s.mutex);
  VoiceControl& c = s.control[voice];
  // Everything is reset except the serial. Counting from 0 again could give the next play a serial
  // the device thread has already finished, and the new play would be taken for the old one.
  c = VoiceControl{.serial = c.serial};
  s.voice_limit = std::max(s.voice_limit, voice + 1);
  return voice;
}

void AudioServer::release_voice(int voice) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    // The control is cleared under the same lock that retires the stream, so no later mix can pick
    // it up.
    s.control[voice].active = false;
    s.control[voice].stream = nullptr;
    s.retire_locked(s.held[voice]);
    s.collect_locked();
  }
  // Done outside the lock: dropping the last reference may free a whole stream, and the device
  // thread should not wait for that.
  s.garbage.clear();
  s.allocated[voice] = false;
  --s.in_use;
}

// Replaces whatever the voice was playing; a null stream just silences it. The change is heard
// from the next mix on.
void AudioServer::voice_play(int voice, std::shared_ptr<const AudioStream> stream,
                             double from_seconds) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    VoiceControl& c = s.control[voice];
    c.stream = stream.get();
    c.active = stream != nullptr;
    c.start = seconds_to_position(from_seconds);
    ++c.serial;
    // Replaying the stream already held keeps the old reference; the raised serial alone restarts
    // it.
    if (s.held[voice] != stream) {
      s.retire_locked(s.held[voice]);
      s.held[voice] = std::move(stream);
    }
    s.collect_locked();
  }
  s.garbage.clear();
}

// The next mix drops the voice. Its stream stays held until another play replaces it or the voice
// is released.
void AudioServer::voice_stop(int voice) {
  std::lock_guard lock(state_->mutex);
  state_->control[voice].active = false;
}

// True from the play call on, even before a mix has run and while paused. It turns false on a
// stop, or once the device thread reports this very play as finished.
bool AudioServer::voice_is_playing(int voice) const {
  std::lock_guard lock(state_->mutex);
  const VoiceControl& c = state_->control[voice];
  return c.active && state_->report[voice].finished_serial != c.serial;
}

double AudioServer::voice_position(int voice) const {
  std::lock_guard lock(state_->mutex);
  const VoiceControl& c = state_->control[voice];
  const VoiceReport& r = state_->report[voice];
  // A play the device thread has not taken up yet reports its start, not where the previous sound
  // had got to.
  return position_to_seconds(r.seen_serial == c.serial ? r.position : c.start);
}

void AudioServer::voice_set_gain(int voice, float left, float right) {
  std::lock_guard lock(state_->mutex);
  state_->control[voice].gain[0] = left;
  state_->control[voice].gain[1] = right;
}

void AudioServer::voice_set_pitch_scale(int voice, float pitch) {
  const double clamped = std::clamp(pitch, kMinPitch, kMaxPitch);
  // A pitch of 1.5 gives a step of 1.5 * 2^32, one and a half source frames per output frame.
  const auto step = static_cast<std::uint64_t>(std::llround(clamped * double(kOne)));
  std::lock_guard lock(state_->mutex);
  state_->control[voice].step = step;
}

void AudioServer::voice_set_paused(int voice, bool paused) {
  std::lock_guard lock(state_->mutex);
  state_->control[voice].paused = paused;
}

void AudioServer::voice_set_bus(int voice, int bus) {
  std::lock_guard lock(state_->mutex);
  state_->control[voice].bus = bus >= 0 && bus < kMaxBuses ? bus : 0;
}

// ---------------------------------------------------------------------------------------

AudioVoice::AudioVoice(AudioServer& server) {
  const int index = server.acquire_voice();
  if (index >= 0) {
    server_ = &server;
    index_ = index;
  }
}

AudioVoice::~AudioVoice() { reset(); }

// The source is left empty, so its destructor does not release the slot a second time.
AudioVoice::AudioVoice(AudioVoice&& other) noexcept
    : server_(std::exchange(other.server_, nullptr)), index_(std::exchange(other.index_, -1)) {}

AudioVoice& AudioVoice::operator=(AudioVoice&& other) noexcept {
  if (this != &other) {
    reset();
    server_ = std::exchange(other.server_, nullptr);
    index_ = std::exchange(other.index_, -1);
  }
  return *this;
}

// Harmless to repeat, as the handle is empty afterwards. The server must outlive a handle that
// holds a slot, since this calls into it.
void AudioVoice::reset() {
  if (server_) server_->release_voice(index_);
  server_ = nullptr;
  index_ = -1;
}

void AudioVoice::play(std::shared_ptr<const AudioStream> stream, double from_seconds) {
  if (server_) server_->voice_play(index_, std::move(stream), from_seconds);
}

void AudioVoice::stop() {
  if (server_) server_->voice_stop(index_);
}

bool AudioVoice::is_playing() const { return server_ && server_->voice_is_playing(index_); }

double AudioVoice::playback_position() const {
  return server_ ? server_->voice_position(index_) : 0.0;
}

void AudioVoice::set_gain(float left, float right) {
  if (server_) server_->voice_set_gain(index_, left, right);
}

void AudioVoice::set_pitch_scale(float pitch) {
  if (server_) server_->voice_set_pitch_scale(index_, pitch);
}

void AudioVoice::set_paused(bool paused) {
  if (server_) server_->voice_set_paused(index_, paused);
}

void AudioVoice::set_bus(int bus) {
  if (server_) server_->voice_set_bus(index_, bus);
}

// ---------------------------------------------------------------------------------------

bool NullAudioDevice::open(AudioServer& server) {
  server_ = &server;
  return true;
}

void NullAudioDevice::close() { server_ = nullptr; }

std::span<const float> NullAudioDevice::render(int frames) {
  // Filled with zeros first, so without an open server the result is silence; a negative count
  // gives an empty span.
  buffer_.assign(2 * static_cast<std::size_t>(std::max(frames, 0)), 0.0f);
  if (server_) server_->mix(buffer_.data(), frames);
  return buffer_;
}

}  // namespace eng
