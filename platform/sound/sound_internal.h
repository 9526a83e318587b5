// What the sound operations share inside the platform: the sound files as
// they are held in memory, one play's decoder, and the mixer that sums the
// plays for the audio device or, with no device and in the headless twin,
// in step with the clock. Not for the game: it sees platform.h only.
#pragma once
#include <memory>
#include <string>
#include <vector>

// The mix: 32-bit float stereo at 44.1 kHz, the rate of nearly every WAV and
// MP3 a game ships, so most sounds play without resampling.
constexpr int mix_rate = 44100;
constexpr int mix_channels = 2;
// A volume change glides over 10 ms of output: the 10 ms steps of a fade
// join into one smooth curve instead of a staircase.
constexpr int ramp_frames = mix_rate / 100;
// The limiter looks this far ahead (2 ms): the whole mix leaves this late.
constexpr int limiter_lookahead = mix_rate / 500;

// ---- sound files (sound_files.cpp) --------------------------------------------
// The largest sound file read: twelve minutes of 16-bit stereo at 44.1 kHz
// as WAV, far more than any music or effect of the game needs.
constexpr size_t largest_sound_file = 128u << 20;

// A loaded sound: the file's bytes (MP3) or its PCM samples (WAV), shared
// between the handle and its plays, never changed after loading.
struct sound_data;
// The whole file's bytes as a sound, or null when they hold no playable
// audio: a WAV of a PCM format we play with at least one whole sample frame
// (a file cut short plays the samples present), or an MP3 whose first frame
// decodes (one cut short plays its whole frames).
std::shared_ptr<const sound_data> decode_sound(std::vector<unsigned char> bytes);
// The same for the file at path, of at most largest_sound_file bytes. An MP3
// costs the same to load whatever its length: its first 256 KiB are read and
// the rest arrives on the side while it may already play.
std::shared_ptr<const sound_data> load_sound_data(const char* path);
// The sound's handle is gone: the rest of the file need not be read (a play
// fading out ends where the bytes read so far end).
void abandon_sound_data(const sound_data& sound);

// One play of a sound: decodes from the bytes in memory as it goes, converted
// to the mix format; a looping play starts again at the end with no gap.
struct sound_stream;
sound_stream* open_sound_stream(const std::shared_ptr<const sound_data>& sound, bool loop);   // null on failure
int read_sound_stream(sound_stream* stream, float* out, int frames);   // frames written (mix format); fewer only at the end
void close_sound_stream(sound_stream* stream);
// Every frame of a sound file as one play of it gives them (mix format), or
// nothing when the bytes do not load: for the tools and tests that measure a sound.
std::vector<float> decode_whole_sound(std::vector<unsigned char> bytes);

// ---- the mixer (mixer.cpp) ---------------------------------------------------
// The gain of a volume of 0..255: 50 log10(volume / 255) dB, truncated to
// hundredths; at or below -100 dB the sound is silent.
float volume_gain(int volume);
// Opens the audio device (real: SDL; headless: none, mixing in virtual time,
// written to capture_path when it is not empty). With no device the mixer
// runs on the clock and plays nothing, with the same timing.
void open_audio(bool headless, const std::string& capture_path);
// Closes the device; with at_process_end the device only falls silent at once
// and is left open for the process's end to take away, so that the end does
// not wait out the device's last period.
void close_audio(bool at_process_end = false);
// Starts a play of the sound handle; at most max_plays of one handle sound at
// once (a further play cuts the oldest). A play id, or -1 on failure.
long mixer_play(int sound, const std::shared_ptr<const sound_data>& data, bool loop, float gain, int max_plays);
void mixer_set_gain(int sound, float gain);   // every play of the handle, ramped over ramp_frames
void mixer_stop(int sound);                   // ends every play of the handle
bool mixer_play_sounding(long play);          // the play has not reached its end nor been stopped
bool mixer_sound_sounding(int sound);         // some play of the handle is sounding
// With no device (and in the headless twin): mixes up to the clock's now.
void mixer_catch_up();
// Mixes the next frames of every play into out (frames × mix_channels floats).
void mixer_render(float* out, int frames);
