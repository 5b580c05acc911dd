// The recipes of every sound id. Each one adds layers to a synthesizer of its id's duration
// and runs the finishing chain: drive (gunshots and the explosion only), echoes (optional),
// then always highpass, fade_out and normalize. A value written s.vary(v, p) is drawn within
// p of its nominal value, once per variant, where it stands; draws happen in the order of
// evaluation (a layer's arguments left to right, before the layer's own draws).
//
// Layers are written as compact rows, like a table of their arguments.
// clang-format off

#include <algorithm>

#include "scripts/audio/sound_bank.h"

// ---------------------------------------------------------------------------------------
// Shared building blocks

// The short click under the three hit confirmations.
void SoundBank::_tick(SoundSynth& s) {
  // The layers here share start 0, so they fuse into one click and whatever a confirmation adds
  // afterwards sits on the same attack. Changing a row changes _hit, _hit_head and _hit_kill
  // together.
  s.noise({.start = 0, .tau = 0.0012, .gain = 0.55, .hp = 3000});
  // The drawn start lies between 2279.5 and 2420.5 Hz, above the 2150 Hz end, so the glide falls
  // in every variant.
  s.tone({.start = 0, .tau = 0.014, .gain = 0.85, .freq = s.vary(2350, 0.03), .freq_end = 2150,
          .f_tau = 0.01, .attack = 0.0003});
  // Exactly double the nominal glide above, an octave higher. It is not varied, so the draw above
  // pulls the two apart by up to 3 %.
  s.tone({.start = 0, .tau = 0.007, .gain = 0.3, .freq = 4700, .freq_end = 4300, .f_tau = 0.01,
          .attack = 0.0003});
  s.tone({.start = 0, .tau = 0.01, .gain = 0.25, .freq = 900, .freq_end = 600, .f_tau = 0.008});
}

// One note of the synthetic brass: it scoops up from 1.5 % flat, beats against a copy 0.4 %
// sharp and carries a quieter octave; cut at 4 × tau, 1.5 s at the longest.
void SoundBank::_brass(SoundSynth& s, double at, double freq, double tau, double gain) {
  // The cap takes over above tau 0.375: a tau of 0.09 gives 0.36 s, while 0.6 gives 1.5 s instead
  // of 2.4 s. Callers rely on this to fit long chords into their id's duration.
  const double length = std::min(4.0 * tau, 1.5);
  s.tone({.start = at, .tau = tau, .gain = gain, .freq = freq * 0.985, .freq_end = freq,
          .f_tau = 0.03, .attack = 0.025, .drive = 2.2, .length = length});
  // The offset is a ratio, so the beating quickens with pitch: 220 Hz against 220.88 Hz beats
  // about 0.9 times a second, 1046.5 Hz about 4.2 times.
  s.tone({.start = at, .tau = tau, .gain = gain * 0.6, .freq = freq * 1.004, .attack = 0.03,
          .drive = 1.8, .length = length});
  // The octave has a shorter tau but shares the length of the other two, so the note darkens as it
  // dies and its layers still end together.
  s.tone({.start = at, .tau = tau * 0.7, .gain = gain * 0.25, .freq = freq * 2, .attack = 0.03,
          .drive = 1.2, .length = length});
}

// ---------------------------------------------------------------------------------------
// Weapons. The gunshots: a high-passed crack, a falling band, a driven thump falling steeply
// in pitch, a low-passed body whose cutoff falls, (a short metallic ring,) a long dark tail,
// then drive and three echoes. The mechanics: clicks, short rings, low knocks and scrapes.

void SoundBank::_ak_shot(SoundSynth& s) {
  // The crack, band, thump and body start within 0.8 ms of each other and are heard as one blast;
  // the ring and the tail come in behind it.
  s.noise({.start = 0, .tau = 0.004, .gain = 1, .hp = 1800});
  s.band({.start = 0, .tau = 0.03, .gain = 0.85, .freq = s.vary(2800, 0.1), .freq_end = 650,
          .f_tau = 0.03, .q = 0.8});
  // Starts between 138 and 162 Hz and drops to 52 Hz. The end is not varied, so variants differ in
  // the punch and settle on the same low note.
  s.tone({.start = 0, .tau = 0.035, .gain = 0.75, .freq = s.vary(150, 0.08), .freq_end = 52,
          .f_tau = 0.018, .attack = 0.0004, .drive = 1.5});
  s.noise({.start = 0.0008, .tau = 0.05, .gain = 0.55, .lp = 4200, .lp_end = 500, .lp_tau = 0.05,
           .hp = 90});
  // Starts 20.4 to 27.6 ms in, after the crack has died, so the metal is heard separately. The
  // three lists run in parallel, one entry per partial, and have to be edited together.
  s.ring({.start = s.vary(0.024, 0.15),
          .freqs = {s.vary(3100, 0.05), s.vary(4700, 0.05), 6900},
          .taus = {0.01, 0.007, 0.005},
          .gains = {1, 0.6, 0.35},
          .gain = 0.12});
  // Starts at 12 ms with a soft attack so that it swells out from under the body instead of adding
  // a second hit.
  s.noise({.start = 0.012, .tau = 0.15, .gain = 0.13, .lp = 1300, .lp_end = 420, .lp_tau = 0.12,
           .hp = 70, .attack = 0.01});
  // Drive comes before the echoes so that the repeats are copies of the already driven shot. The
  // other way round, it would distort the shot and its overlapping repeats as one mixture.
  s.drive(2);
  // Each pair is a delay and a level. The first two delays are drawn from 76.5 to 93.5 ms and from
  // 171 to 209 ms, so they cannot cross each other or the fixed one at 0.33 s.
  s.echoes({{s.vary(0.085, 0.1), 0.26}, {s.vary(0.19, 0.1), 0.12}, {0.33, 0.05}}, 0.22);
  // Normalize is last because the filter and the fade both change the peak. The levels in
  // GameAudio are relative to that peak, so a later step that altered it would shift the sound's
  // loudness in the game.
  s.highpass(35).fade_out(0.12).normalize(-1);
}

void SoundBank::_deagle_shot(SoundSynth& s) {
  // The same construction as _ak_shot, with longer taus and lower bands for a heavier weapon.
  s.noise({.start = 0, .tau = 0.005, .gain = 1, .hp = 1500});
  s.band({.start = 0, .tau = 0.04, .gain = 0.8, .freq = s.vary(1700, 0.1), .freq_end = 330,
          .f_tau = 0.04, .q = 0.8});
  // Falls from between 96.6 and 113.4 Hz to 36 Hz. The finishing highpass stands at 30 Hz, just
  // low enough to leave that end in place.
  s.tone({.start = 0, .tau = 0.055, .gain = 0.9, .freq = s.vary(105, 0.08), .freq_end = 36,
          .f_tau = 0.025, .attack = 0.0005, .drive = 2.2});
  s.noise({.start = 0.0008, .tau = 0.07, .gain = 0.6, .lp = 5200, .lp_end = 320, .lp_tau = 0.06,
           .hp = 80});
  // Drawn from 42.5 to 57.5 ms, about twice as late as in _ak_shot, because the longer blast would
  // cover an earlier ring.
  s.ring({.start = s.vary(0.05, 0.15),
          .freqs = {s.vary(1900, 0.05), s.vary(3150, 0.05), 4800},
          .taus = {0.014, 0.009, 0.006},
          .gains = {1, 0.6, 0.35},
          .gain = 0.1});
  s.noise({.start = 0.015, .tau = 0.3, .gain = 0.16, .lp = 1100, .lp_end = 320, .lp_tau = 0.2,
           .hp = 60, .attack = 0.012, .poles = 2});
  s.drive(2.8);
  // The last repeat begins at 0.41 s of 1.05 s, which leaves the dark tail room to run out before
  // the 0.2 s fade.
  s.echoes({{s.vary(0.11, 0.1), 0.28}, {s.vary(0.24, 0.1), 0.14}, {0.41, 0.06}}, 0.2);
  s.highpass(30).fade_out(0.2).normalize(-1);
}

void SoundBank::_shotgun_shot(SoundSynth& s) {
  // The longest taus of the three player gunshots and no metallic ring: the body passes straight
  // into the tail.
  s.noise({.start = 0, .tau = 0.006, .gain = 1, .hp = 1400});
  s.band({.start = 0, .tau = 0.05, .gain = 0.8, .freq = s.vary(1300, 0.1), .freq_end = 240,
          .f_tau = 0.05, .q = 0.7});
  // Starts between about 84.6 and 99.4 Hz and ends at 33 Hz, close above the 30 Hz highpass.
  // Raising that filter would thin out the weight of the shot.
  s.tone({.start = 0, .tau = 0.065, .gain = 0.95, .freq = s.vary(92, 0.08), .freq_end = 33,
          .f_tau = 0.03, .attack = 0.0006, .drive = 2.4});
  s.noise({.start = 0.0008, .tau = 0.09, .gain = 0.65, .lp = 4800, .lp_end = 280, .lp_tau = 0.07,
           .hp = 70});
  s.noise({.start = 0.015, .tau = 0.36, .gain = 0.18, .lp = 1000, .lp_end = 300, .lp_tau = 0.25,
           .hp = 50, .attack = 0.015, .poles = 2});
  s.drive(3);
  // Delays of 117 to 143 ms and 252 to 308 ms, then a fixed 0.47 s: wider spacing than in the
  // other two guns, still in a fixed order.
  s.echoes({{s.vary(0.13, 0.1), 0.3}, {s.vary(0.28, 0.1), 0.15}, {0.47, 0.07}}, 0.2);
  s.highpass(30).fade_out(0.22).normalize(-1);
}

void SoundBank::_dry_click(SoundSynth& s) {
  s.noise({.start = 0, .tau = 0.0015, .gain = 0.8, .hp = 2500});
  s.ring({.start = 0,
          .freqs = {s.vary(3300, 0.04), 4750, 6200},
          .taus = {0.006, 0.004, 0.003},
          .gains = {1, 0.6, 0.35},
          .gain = 0.5});
  s.tone({.start = 0, .tau = 0.006, .gain = 0.5, .freq = 900, .freq_end = 520, .f_tau = 0.005,
          .attack = 0.0003});
  // Drawn once and used by both layers below, 11.7 to 14.3 ms in. A draw in each layer would split
  // the second click into two.
  const double t = s.vary(0.013, 0.1);
  s.noise({.start = t, .tau = 0.0012, .gain = 0.45, .hp = 2500});
  s.ring({.start = t,
          .freqs = {s.vary(2500, 0.04), 3900},
          .taus = {0.005, 0.0035},
          .gains = {1, 0.5},
          .gain = 0.3});
  // The sound lasts 0.12 s, so the fade is kept to 10 ms; a longer one would eat into the second
  // click's decay.
  s.highpass(200).fade_out(0.01).normalize(-2);
}

void SoundBank::_ak_mag_out(SoundSynth& s) {
  s.noise({.start = 0, .tau = 0.003, .gain = 0.8, .hp = 1800});
  s.ring({.start = 0,
          .freqs = {s.vary(2200, 0.04), 3450, 5100},
          .taus = {0.025, 0.016, 0.01},
          .gains = {1, 0.6, 0.35},
          .gain = 0.6});
  // One draw, 10.2 to 13.8 ms, places the knock and both scrapes, so the magazine leaves as one
  // movement just after the catch clicks.
  const double t = s.vary(0.012, 0.15);
  s.tone({.start = t, .tau = 0.035, .gain = 0.6, .freq = s.vary(240, 0.06), .freq_end = 150,
          .f_tau = 0.02});
  s.band({.start = t, .tau = 0.05, .gain = 0.25, .freq = 1300, .freq_end = 1150, .f_tau = 0.06,
          .q = 2, .attack = 0.008});
  s.band({.start = t, .tau = 0.035, .gain = 0.18, .freq = 2600, .freq_end = 2300, .f_tau = 0.05,
          .q = 2.5, .attack = 0.006});
  s.highpass(80).fade_out(0.04).normalize(-2);
}

void SoundBank::_ak_mag_in(SoundSynth& s) {
  // The scrape rises in pitch and swells over 25 ms, leading up to the impact at t.
  s.band({.start = 0, .tau = 0.04, .gain = 0.2, .freq = 2200, .freq_end = 2600, .f_tau = 0.05,
          .q = 2, .attack = 0.025});
  // The impact falls between 63 and 77 ms. The click, ring and knock use this same t, and the
  // latch is placed relative to it.
  const double t = s.vary(0.07, 0.1);
  s.noise({.start = t, .tau = 0.003, .gain = 0.8, .hp = 1800});
  s.ring({.start = t,
          .freqs = {1650, 2700, 3950, 5300},
          .taus = {0.03, 0.02, 0.013, 0.008},
          .gains = {1, 0.7, 0.45, 0.25},
          .gain = 0.7});
  s.tone({.start = t, .tau = 0.04, .gain = 0.7, .freq = s.vary(190, 0.06), .freq_end = 115,
          .f_tau = 0.02});
  // The latch follows 30 ms behind the impact wherever that was drawn, so the gap between them
  // stays constant while the whole pair moves.
  s.ring({.start = t + 0.03, .freqs = {3600, 5700}, .taus = {0.008, 0.005}, .gains = {1, 0.5},
          .gain = 0.35});
  s.highpass(70).fade_out(0.04).normalize(-2);
}

void SoundBank::_ak_bolt_back(SoundSynth& s) {
  // Nothing is varied in this recipe, in keeping with the single variant of this id in SOUNDS.
  // Raising the count there would leave the pitches and times below the same in each variant.
  s.band({.start = 0, .tau = 0.03, .gain = 0.3, .freq = 1700, .freq_end = 2900, .f_tau = 0.03,
          .q = 2, .attack = 0.025});
  // The stop is at 65 ms, written out in the ring, the noise and the knock; the three values must
  // be moved together.
  s.ring({.start = 0.065,
          .freqs = {2400, 3700, 5400},
          .taus = {0.03, 0.02, 0.012},
          .gains = {1, 0.6, 0.35},
          .gain = 0.6});
  s.noise({.start = 0.065, .tau = 0.003, .gain = 0.8, .hp = 1800});
  s.tone({.start = 0.065, .tau = 0.03, .gain = 0.4, .freq = 210, .freq_end = 130, .f_tau = 0.02});
  s.highpass(80).fade_out(0.04).normalize(-2);
}

void SoundBank::_ak_bolt_release(SoundSynth& s) {
  s.band({.start = 0, .tau = 0.012, .gain = 0.3, .freq = 2600, .freq_end = 1800, .f_tau = 0.015,
          .q = 1.5, .attack = 0.004});
  // A short scrape runs first, and the bolt hits home at 28 ms. The click, ring and knock all
  // carry that start.
  s.noise({.start = 0.028, .tau = 0.003, .gain = 0.9, .hp = 1800});
  // Five partials, the lower ones with the longer taus, so the ring loses its brightness first.
  // Only the lowest is varied, between 1344 and 1456 Hz, which alters the colour of the clang and
  // not just its pitch.
  s.ring({.start = 0.028,
          .freqs = {s.vary(1400, 0.04), 2250, 3300, 4500, 5900},
          .taus = {0.06, 0.045, 0.03, 0.02, 0.012},
          .gains = {1, 0.7, 0.5, 0.3, 0.2},
          .gain = 0.7});
  s.tone({.start = 0.028, .tau = 0.045, .gain = 0.7, .freq = s.vary(170, 0.06), .freq_end = 100,
          .f_tau = 0.025});
  // A single quiet repeat gives the slam some space. There is no drive here, so the clang keeps
  // its clear partials.
  s.echoes({{0.07, 0.2}}, 0.3);
  s.highpass(70).fade_out(0.05).normalize(-1.5);
}

void SoundBank::_deagle_mag_out(SoundSynth& s) {
  s.noise({.start = 0, .tau = 0.0025, .gain = 0.8, .hp = 2000});
  s.ring({.start = 0,
          .freqs = {s.vary(3100, 0.04), 4900},
          .taus = {0.018, 0.011},
          .gains = {1, 0.55},
          .gain = 0.5});
  // The slide of the magazine begins 4 ms after the catch, and the low knock below ends the
  // movement at 30 ms.
  s.band({.start = 0.004, .tau = 0.03, .gain = 0.25, .freq = 3100, .freq_end = 2700, .f_tau = 0.03,
          .q = 2, .attack = 0.006});
  s.tone({.start = 0.03, .tau = 0.025, .gain = 0.4, .freq = s.vary(230, 0.06), .freq_end = 150,
          .f_tau = 0.015});
  s.highpass(90).fade_out(0.03).normalize(-2.5);
}

void SoundBank::_deagle_mag_in(SoundSynth& s) {
  s.band({.start = 0, .tau = 0.03, .gain = 0.22, .freq = 2000, .freq_end = 2500, .f_tau = 0.04,
          .q = 2, .attack = 0.02});
  // The seat falls between 45 and 55 ms, after the scrape has swelled, and is shared by the three
  // layers of the impact.
  const double t = s.vary(0.05, 0.1);
  s.noise({.start = t, .tau = 0.003, .gain = 0.8, .hp = 1800});
  s.ring({.start = t,
          .freqs = {s.vary(2100, 0.04), 3300, 4700, 6300},
          .taus = {0.025, 0.017, 0.011, 0.007},
          .gains = {1, 0.65, 0.4, 0.2},
          .gain = 0.65});
  s.tone({.start = t, .tau = 0.035, .gain = 0.65, .freq = s.vary(240, 0.06), .freq_end = 160,
          .f_tau = 0.02});
  s.highpass(80).fade_out(0.04).normalize(-2);
}

void SoundBank::_deagle_slide(SoundSynth& s) {
  s.band({.start = 0, .tau = 0.01, .gain = 0.3, .freq = s.vary(2400, 0.08), .freq_end = 2000,
          .f_tau = 0.02, .q = 1.5, .attack = 0.004});
  // The slide strikes at 20 ms. That start is fixed and repeated in the ring and the knock, so
  // variants differ in pitch and not in rhythm.
  s.noise({.start = 0.02, .tau = 0.003, .gain = 0.9, .hp = 1800});
  s.ring({.start = 0.02,
          .freqs = {s.vary(1900, 0.04), 3050, 4400, 6000},
          .taus = {0.045, 0.032, 0.02, 0.012},
          .gains = {1, 0.65, 0.4, 0.2},
          .gain = 0.65});
  s.tone({.start = 0.02, .tau = 0.04, .gain = 0.65, .freq = s.vary(220, 0.06), .freq_end = 130,
          .f_tau = 0.022});
  s.echoes({{0.07, 0.2}}, 0.3);
  s.highpass(70).fade_out(0.05).normalize(-1.5);
}

void SoundBank::_shotgun_open(SoundSynth& s) {
  s.noise({.start = 0, .tau = 0.0025, .gain = 0.7, .hp = 2000});
  s.ring({.start = 0,
          .freqs = {s.vary(2900, 0.04), 4500},
          .taus = {0.012, 0.008},
          .gains = {1, 0.5},
          .gain = 0.35});
  // The latch clicks at 0 and the barrels drop 54 to 66 ms later. The low ring, thud and scrape
  // share this draw so that they land as one.
  const double t = s.vary(0.06, 0.1);
  s.ring({.start = t,
          .freqs = {s.vary(820, 0.04), 1330, 2050, 2900},
          .taus = {0.06, 0.045, 0.03, 0.02},
          .gains = {1, 0.6, 0.4, 0.2},
          .gain = 0.6});
  s.tone({.start = t, .tau = 0.045, .gain = 0.6, .freq = s.vary(180, 0.06), .freq_end = 105,
          .f_tau = 0.025});
  s.band({.start = t, .tau = 0.05, .gain = 0.2, .freq = 1600, .freq_end = 1200, .f_tau = 0.05,
          .q = 1.5, .attack = 0.01});
  s.highpass(60).fade_out(0.05).normalize(-2);
}

void SoundBank::_shotgun_eject(SoundSynth& s) {
  // The shell pops out, then lands on the floor and bounces once.
  s.band({.start = 0, .tau = 0.012, .gain = 0.6, .freq = s.vary(700, 0.06), .freq_end = 550,
          .f_tau = 0.02, .q = 2.5});
  // The second pop comes 15.3 to 20.7 ms after the first, and the landing is counted from it, so a
  // late pop delays the rest as well.
  const double second_pop = s.vary(0.018, 0.15);
  s.band({.start = second_pop, .tau = 0.01, .gain = 0.45, .freq = 760, .freq_end = 600,
          .f_tau = 0.02, .q = 2.5});
  // The fall takes 0.313 to 0.367 s, which puts the landing between about 0.328 and 0.388 s.
  const double landing = second_pop + s.vary(0.34, 0.08);
  const double clinks[] = {landing, landing + s.vary(0.045, 0.15)};
  // Each pass draws its own pitches, so the bounce is not a plain copy of the landing. At level
  // 0.7 its ring gets a gain of 0.35 instead of 0.5.
  for (int k = 0; k < 2; ++k) {
    const double at = clinks[k];
    const double level = k == 0 ? 1.0 : 0.7;
    s.noise({.start = at, .tau = 0.0015, .gain = 0.3 * level, .hp = 3000});
    s.ring({.start = at,
            .freqs = {s.vary(2650, 0.04), 4100, 6000},
            .taus = {0.03, 0.02, 0.012},
            .gains = {1, 0.55, 0.3},
            .gain = 0.5 * level});
    // This after-ring comes 63 to 77 ms behind its clink, later than the bounce at 38 to 52 ms, so
    // the order heard is clink, clink, ring, ring. The latest starts near 0.517 s, well inside the
    // 0.7 s of the sound.
    s.ring({.start = at + s.vary(0.07, 0.1),
            .freqs = {s.vary(2780, 0.04), 4300},
            .taus = {0.02, 0.012},
            .gains = {1, 0.5},
            .gain = 0.2 * level});
  }
  s.highpass(120).fade_out(0.04).normalize(-2);
}

void SoundBank::_shotgun_insert(SoundSynth& s) {
  s.band({.start = 0, .tau = 0.025, .gain = 0.3, .freq = 1500, .freq_end = 1900, .f_tau = 0.04,
          .q = 1.5, .attack = 0.015});
  // The first knock is fixed at 75 ms and the second follows 23.8 to 32.2 ms later. Both times are
  // settled before the loop, ahead of the draws its layers make.
  const double knocks[] = {0.075, 0.075 + s.vary(0.028, 0.15)};
  for (int k = 0; k < 2; ++k) {
    // Scales all three layers of the second knock alike, which keeps its character and only makes
    // it softer.
    const double level = k == 0 ? 1.0 : 0.7;
    s.noise({.start = knocks[k], .tau = 0.002, .gain = 0.45 * level, .hp = 1500});
    s.tone({.start = knocks[k], .tau = 0.04, .gain = 0.7 * level, .freq = s.vary(200, 0.06),
            .freq_end = 120, .f_tau = 0.02});
    s.noise({.start = knocks[k], .tau = 0.012, .gain = 0.3 * level, .lp = 1800, .lp_end = 600,
             .lp_tau = 0.015, .hp = 100});
  }
  s.highpass(80).fade_out(0.03).normalize(-2);
}

void SoundBank::_shotgun_close(SoundSynth& s) {
  s.noise({.start = 0, .tau = 0.003, .gain = 0.9, .hp = 1600});
  // The lowest partial is drawn from about 1037 to 1123 Hz, well under the next at 1750 Hz. All
  // layers start at 0, so the close is one solid slam.
  s.ring({.start = 0,
          .freqs = {s.vary(1080, 0.04), 1750, 2600, 3600, 4800},
          .taus = {0.07, 0.05, 0.035, 0.024, 0.015},
          .gains = {1, 0.7, 0.5, 0.3, 0.18},
          .gain = 0.7});
  s.tone({.start = 0, .tau = 0.05, .gain = 0.8, .freq = s.vary(150, 0.06), .freq_end = 88,
          .f_tau = 0.03});
  s.echoes({{0.07, 0.22}}, 0.3);
  s.highpass(60).fade_out(0.05).normalize(-1.5);
}

void SoundBank::_weapon_draw(SoundSynth& s) {
  // The band rises from around 900 to 1400 Hz with a 30 ms attack, a swish of cloth that leads
  // into the rattle.
  s.band({.start = 0, .tau = 0.035, .gain = 0.5, .freq = s.vary(900, 0.08), .freq_end = 1400,
          .f_tau = 0.04, .q = 1, .attack = 0.03});
  // Places the ring and the low knock together, 72 to 88 ms in.
  const double t = s.vary(0.08, 0.1);
  s.ring({.start = t,
          .freqs = {s.vary(2700, 0.04), 4200},
          .taus = {0.02, 0.012},
          .gains = {1, 0.5},
          .gain = 0.35});
  s.tone({.start = t, .tau = 0.025, .gain = 0.3, .freq = 200, .freq_end = 130, .f_tau = 0.015});
  s.highpass(100).fade_out(0.03).normalize(-3);
}

// ---------------------------------------------------------------------------------------
// Body, movement and hits. The body sounds are low and soft: a falling low sine thump,
// two-pole low-passed noise and a crackle of grains. The hit confirmations start from the
// same tick.

void SoundBank::_footstep(SoundSynth& s) {
  // Steps repeat more than other sounds, so this recipe has six variants and many draws. Here tau
  // is drawn before the pitch, because arguments are evaluated in the order written; swapping or
  // inserting a draw changes the ones that follow.
  s.tone({.start = 0, .tau = s.vary(0.022, 0.15), .gain = 0.8, .freq = s.vary(92, 0.12),
          .freq_end = 52, .f_tau = 0.015, .attack = 0.0015});
  // The cutoff starts between 442 and 598 Hz, above its 240 Hz end, so the noise dulls as it fades
  // in each variant.
  s.noise({.start = 0, .tau = 0.03, .gain = 0.75, .lp = s.vary(520, 0.15), .lp_end = 240,
           .lp_tau = 0.04, .hp = 35, .attack = 0.0015, .poles = 2});
  s.grains({.start = 0.004, .length = 0.07, .rate = s.vary(450, 0.3), .tau = 0.03, .gain = 0.22,
            .hp = 1800});
  // The foot's second contact, 40 to 60 ms after the first. The thump, noise and grains below
  // share it at about half the gain or less, which makes one rolling step and not two steps.
  const double t = s.vary(0.05, 0.2);
  s.tone({.start = t, .tau = 0.018, .gain = 0.4, .freq = s.vary(80, 0.1), .freq_end = 55,
          .f_tau = 0.015, .attack = 0.0015});
  s.noise({.start = t, .tau = 0.02, .gain = 0.35, .lp = 420, .lp_end = 220, .lp_tau = 0.03,
           .hp = 35, .attack = 0.0015, .poles = 2});
  s.grains({.start = t, .length = 0.05, .rate = 300, .tau = 0.025, .gain = 0.12, .hp = 2000});
  s.highpass(30).fade_out(0.03).normalize(-1);
}

void SoundBank::_land(SoundSynth& s) {
  // A longer and lower relative of the footstep's thump: tau is drawn from about 38 to 52 ms and
  // the pitch ends at 42 Hz.
  s.tone({.start = 0, .tau = s.vary(0.045, 0.15), .gain = 0.9, .freq = s.vary(85, 0.1),
          .freq_end = 42, .f_tau = 0.025, .attack = 0.002});
  s.noise({.start = 0, .tau = 0.05, .gain = 0.8, .lp = s.vary(480, 0.15), .lp_end = 200,
           .lp_tau = 0.05, .hp = 30, .attack = 0.002, .poles = 2});
  s.grains({.start = 0.004, .length = 0.1, .rate = s.vary(500, 0.3), .tau = 0.04, .gain = 0.25,
            .hp = 1800});
  // At gain 0.06 this is a faint rattle of gear under the thump, not a ring in its own right.
  s.ring({.start = 0.01,
          .freqs = {s.vary(1250, 0.05), 1980, 2900},
          .taus = {0.03, 0.02, 0.013},
          .gains = {1, 0.6, 0.35},
          .gain = 0.06});
  // Sparse, very short grains over 0.2 s: bits that settle after the impact.
  s.grains({.start = 0.02, .length = 0.2, .rate = 40, .tau = 0.08, .gain = 0.08, .hp = 3500,
            .grain_tau = 0.0008});
  // Normalized half a decibel higher than the footstep, so at equal playback levels a landing
  // peaks above a step.
  s.highpass(30).fade_out(0.05).normalize(-0.5);
}

void SoundBank::_slide(SoundSynth& s) {
  // A short thump marks the moment the body meets the ground; the layers after it swell in more
  // slowly and take over.
  s.tone({.start = 0, .tau = 0.03, .gain = 0.6, .freq = s.vary(80, 0.08), .freq_end = 44,
          .f_tau = 0.02, .attack = 0.002});
  // The rush carries the sound and falls over half a second; the grit stays beneath it.
  s.noise({.start = 0, .tau = 0.3, .gain = 0.8, .lp = s.vary(2800, 0.1), .lp_end = 800,
           .lp_tau = 0.22, .hp = 60, .attack = 0.04, .poles = 2});
  // The 50 ms attack lets this band rise under the thump, and its fall from 1250 to 560 Hz
  // suggests the loss of speed.
  s.band({.start = 0.01, .tau = 0.28, .gain = 0.4, .freq = 1250, .freq_end = 560, .f_tau = 0.25,
          .q = 0.9, .attack = 0.05});
  s.grains({.start = 0.02, .length = 0.6, .rate = s.vary(900, 0.2), .tau = 0.22, .gain = 0.12,
            .hp = 900});
  // Finer, shorter and quieter grains than the row above, entering 20 ms later, so that the grit
  // has two textures.
  s.grains({.start = 0.04, .length = 0.55, .rate = 600, .tau = 0.18, .gain = 0.07, .hp = 1600,
            .grain_tau = 0.0008});
  s.band({.start = 0, .tau = 0.05, .gain = 0.15, .freq = 3900, .freq_end = 2600, .f_tau = 0.06,
          .q = 1.2, .attack = 0.01});
  // The fade takes the last 0.2 s of 0.85 s, so a slide that plays to its end dies away without a
  // cut.
  s.highpass(40).fade_out(0.2).normalize(-1);
}

void SoundBank::_hurt(SoundSynth& s) {
  // A dull blow that falls from between 119.6 and 140.4 Hz to 62 Hz.
  s.tone({.start = 0, .tau = 0.04, .gain = 0.9, .freq = s.vary(130, 0.08), .freq_end = 62,
          .f_tau = 0.03, .attack = 0.0015});
  s.noise({.start = 0, .tau = 0.04, .gain = 0.6, .lp = s.vary(700, 0.15), .lp_end = 250,
           .lp_tau = 0.04, .hp = 40, .attack = 0.002, .poles = 2});
  // A brief bright slap over the dull blow; without it the sound would be made of low layers and a
  // few quiet grains.
  s.band({.start = 0.003, .tau = 0.04, .gain = 0.3, .freq = 3400, .freq_end = 2200, .f_tau = 0.03,
          .q = 1.2, .attack = 0.003});
  s.grains({.start = 0.005, .length = 0.08, .rate = s.vary(300, 0.3), .tau = 0.04, .gain = 0.12,
            .hp = 2000});
  s.highpass(40).fade_out(0.04).normalize(-1);
}

void SoundBank::_hit(SoundSynth& s) {
  // The plain confirmation is the tick alone, so the other two are recognised by what they add to
  // it.
  _tick(s);
  s.highpass(300).fade_out(0.01).normalize(-1);
}

void SoundBank::_hit_head(SoundSynth& s) {
  _tick(s);
  // The lowest partial is drawn from 2813 to 2987 Hz. Its tau of 0.11 far outlasts the tick, which
  // is why this id has 0.45 s against 0.1 s for the plain hit.
  s.ring({.start = 0.004,
          .freqs = {s.vary(2900, 0.03), 4350, 6650, 8100},
          .taus = {0.11, 0.07, 0.045, 0.03},
          .gains = {1, 0.55, 0.3, 0.15},
          .gain = 0.7});
  s.highpass(300).fade_out(0.05).normalize(-1);
}

void SoundBank::_hit_kill(SoundSynth& s) {
  _tick(s);
  // The added low drop from 620 to 330 Hz is what sets a kill apart.
  s.tone({.start = 0, .tau = 0.03, .gain = 0.6, .freq = 620, .freq_end = 330, .f_tau = 0.02});
  s.ring({.start = 0.008,
          .freqs = {1530, 2410, 3370},
          .taus = {0.022, 0.016, 0.011},
          .gains = {1, 0.6, 0.35},
          .gain = 0.3});
  // The filter stands at 150 Hz and not at the 300 Hz of the other confirmations, because the low
  // drop ends at 330 Hz and would lose weight so close to the corner.
  s.highpass(150).fade_out(0.04).normalize(-1);
}

// ---------------------------------------------------------------------------------------
// Interface and mode cues: equal-tempered notes (A4 = 440 Hz), one variant each.

void SoundBank::_pickup_health(SoundSynth& s) {
  constexpr double notes[] = {1046.5, 1318.5, 1568};  // C6 E6 G6
  for (int k = 0; k < 3; ++k) {
    // The notes begin at 0, 0.07 and 0.14 s, each before the last has died, so they run together
    // into a chord.
    const double at = k * 0.07;
    // The last note gets the longer tau, so the figure comes to rest on it.
    const double tau = k == 2 ? 0.18 : 0.1;
    s.tone({.start = at, .tau = tau, .gain = 0.6, .freq = notes[k], .attack = 0.003});
    // The octave dies in 0.6 of the note's tau, which gives a bright attack and a purer end.
    s.tone({.start = at, .tau = tau * 0.6, .gain = 0.2, .freq = notes[k] * 2, .attack = 0.003});
  }
  s.echoes({{0.09, 0.25}, {0.19, 0.12}}, 0.35);
  s.highpass(120).fade_out(0.12).normalize(-1);
}

void SoundBank::_pickup_ammo(SoundSynth& s) {
  constexpr double clinks[] = {3100, 2800, 3400};
  for (int k = 0; k < 3; ++k) {
    // The partials are ratios of this frequency, so the three clinks share one metal at different
    // pitches: 3100 gives 3100, 4712 and 6510 Hz.
    const double f = clinks[k];
    s.ring({.start = k * 0.035,
            .freqs = {f, f * 1.52, f * 2.1},
            .taus = {0.018, 0.012, 0.008},
            .gains = {1, 0.5, 0.3},
            .gain = 0.45});
  }
  s.grains({.start = 0, .length = 0.1, .rate = 250, .tau = 0.05, .gain = 0.1, .hp = 3000});
  // The first note enters at 50 ms, before the third clink at 70 ms, so the melody grows out of
  // the rattle. Each note is followed by its own quieter octave.
  s.tone({.start = 0.05, .tau = 0.07, .gain = 0.5, .freq = 784, .attack = 0.003});  // G5
  s.tone({.start = 0.05, .tau = 0.05, .gain = 0.15, .freq = 1568, .attack = 0.003});
  s.tone({.start = 0.12, .tau = 0.1, .gain = 0.55, .freq = 1174.7, .attack = 0.003});  // D6
  s.tone({.start = 0.12, .tau = 0.07, .gain = 0.15, .freq = 2349.3, .attack = 0.003});
  s.echoes({{0.08, 0.2}}, 0.35);
  s.highpass(150).fade_out(0.1).normalize(-1);
}

// One note per kill climbing to A6, each with a slightly detuned copy and its octave. Counts
// above 4 sound as 4.
void SoundBank::_combo(SoundSynth& s, int count) {
  constexpr double two[] = {1318.5, 1760};                      // E6 A6
  constexpr double more[] = {1108.7, 1318.5, 1760, 2217.5};     // C#6 E6 A6 C#7
  // Counts of 2 or less take both notes of the first array. A count of 3 takes E6 and its
  // neighbours up to A6, and 4 or more adds C#7, so a longer series ends higher.
  const std::span<const double> notes =
      count <= 2 ? std::span<const double>(two)
                 : std::span<const double>(more).first(count >= 4 ? 4 : 3);
  // Two notes start at 0 and 0.06 s; four start at 0, 0.05, 0.1 and 0.15 s. The longer runs are
  // packed tighter.
  const double spacing = count <= 2 ? 0.06 : 0.05;
  for (std::size_t k = 0; k < notes.size(); ++k) {
    const double at = static_cast<double>(k) * spacing;
    const double tau = k + 1 == notes.size() ? 0.1 : 0.07;
    s.tone({.start = at, .tau = tau, .gain = 0.5, .freq = notes[k], .attack = 0.002});
    // The copy is 0.6 % sharp: against 1760 Hz it stands at about 1770.6 Hz and beats some ten
    // times a second, a quick shimmer.
    s.tone({.start = at, .tau = tau, .gain = 0.25, .freq = notes[k] * 1.006, .attack = 0.002});
    s.tone({.start = at, .tau = tau * 0.6, .gain = 0.15, .freq = notes[k] * 2, .attack = 0.002});
  }
  if (count >= 4) {  // a sparkle at A7 and C#8
    // The start at 0.2 s is one more step of 0.05 s after the fourth note, so it must move if the
    // spacing changes. Its partials are the octaves of the last two notes.
    s.ring({.start = 0.2, .freqs = {3520, 4434.9}, .taus = {0.05, 0.04}, .gains = {1, 0.7},
            .gain = 0.2});
  }
  s.echoes({{0.085, 0.22}}, 0.35);
  s.highpass(150).fade_out(0.08).normalize(-1);
}

void SoundBank::_rank_up(SoundSynth& s) {
  constexpr double pickup[] = {392, 523.25, 659.25};  // G4 C5 E5
  // Three pickup notes at 0, 0.11 and 0.22 s. With tau 0.09 each is cut after 0.36 s, so they
  // overlap into the chord.
  for (int k = 0; k < 3; ++k) _brass(s, k * 0.11, pickup[k], 0.09, 0.55);
  // C major from C5 to C6. Tau 0.6 hits the cap in _brass, so the chord stops at 0.36 + 1.5 = 1.86
  // s, just inside the 1.9 s of the sound.
  for (const double f : {523.25, 659.25, 783.99, 1046.5}) _brass(s, 0.36, f, 0.6, 0.5);
  // The drum under the chord falls from C3 to G2. It and the layers below repeat the chord's start
  // of 0.36 s and must move with it.
  s.tone({.start = 0.36, .tau = 0.28, .gain = 0.7, .freq = 130.8, .freq_end = 98, .f_tau = 0.08,
          .attack = 0.002, .drive = 1.5, .length = 1.4});
  s.noise({.start = 0.36, .tau = 0.05, .gain = 0.22, .lp = 900, .lp_end = 300, .lp_tau = 0.05});
  // The partials are C7, E7, G7 and C8, the chord's own notes higher up, so the bell adds sparkle
  // and no foreign pitch.
  s.ring({.start = 0.36,
          .freqs = {2093, 2637, 3136, 4186},
          .taus = {0.5, 0.4, 0.3, 0.2},
          .gains = {1, 0.7, 0.5, 0.3},
          .gain = 0.16});
  s.band({.start = 0.36, .tau = 0.45, .gain = 0.1, .freq = 7000, .freq_end = 6000, .f_tau = 0.2,
          .q = 0.8, .attack = 0.01});
  s.echoes({{0.11, 0.25}, {0.23, 0.14}, {0.37, 0.07}}, 0.35);
  s.highpass(70).fade_out(0.3).normalize(-1);
}

void SoundBank::_wave_start(SoundSynth& s) {
  // Each call is doubled an octave lower at less gain, which adds weight while the upper note
  // still leads. The short pair lasts 0.32 s and is still sounding when the next begins at 0.2 s.
  _brass(s, 0, 220, 0.08, 0.5);  // A3 over A2
  _brass(s, 0, 110, 0.08, 0.35);
  // Tau 0.35 gives a length of 1.4 s, so this pair runs from 0.2 s to 1.6 s, exactly the duration
  // of the id. A later start or longer tau would need more seconds in SOUNDS.
  _brass(s, 0.2, 293.66, 0.35, 0.5);  // D4 over D3
  _brass(s, 0.2, 146.83, 0.35, 0.35);
  // The drum lands with the second, held pair, to mark it as the goal of the two-note call.
  s.tone({.start = 0.2, .tau = 0.2, .gain = 0.6, .freq = 92, .freq_end = 52, .f_tau = 0.06,
          .attack = 0.002, .drive = 1.6, .length = 0.9});
  s.noise({.start = 0.2, .tau = 0.05, .gain = 0.2, .lp = 900, .lp_end = 300, .lp_tau = 0.05});
  s.echoes({{0.12, 0.25}, {0.26, 0.12}}, 0.35);
  s.highpass(50).fade_out(0.3).normalize(-1);
}

void SoundBank::_boss_alarm(SoundSynth& s) {
  // A low rumble that takes 0.25 s to swell and lies under both chords, filling the space between
  // them.
  s.noise({.start = 0, .tau = 0.6, .gain = 0.35, .lp = 260, .lp_end = 120, .lp_tau = 0.8, .hp = 25,
           .attack = 0.25, .poles = 2});
  // D3 F3 D2, then C#3 G3 C#2.
  constexpr double chords[2][3] = {{146.83, 174.61, 73.42}, {138.59, 196, 69.3}};
  for (int c = 0; c < 2; ++c) {
    // The chords start at 0.08 and 0.70 s. Each lasts 1.2 s, so the first still sounds for 0.58 s
    // under the second, and their semitone clashes are part of the alarm.
    const double at = 0.08 + c * 0.62;
    for (const double f : chords[c]) _brass(s, at, f, 0.3, 0.45);
    s.tone({.start = at, .tau = 0.25, .gain = 0.7, .freq = 75, .freq_end = 38, .f_tau = 0.08,
            .attack = 0.002, .drive = 2, .length = 0.9});
  }
  // The second chord ends at 1.9 s, and its latest repeat, 0.55 s behind, still fits in the 2.6 s
  // of the sound.
  s.echoes({{0.15, 0.3}, {0.33, 0.18}, {0.55, 0.09}}, 0.3);
  s.highpass(30).fade_out(0.4).normalize(-1);
}

void SoundBank::_wave_clear(SoundSynth& s) {
  constexpr double run[] = {1046.5, 1318.5, 1568, 2093};  // C6 E6 G6 C7
  for (int k = 0; k < 4; ++k) {
    const double tau = k == 3 ? 0.35 : 0.09;  // the last note held
    // Notes start at 0, 0.08, 0.16 and 0.24 s. The bell and the brass below are written at 0.24 s
    // to meet the last one, so a new spacing means changing them too.
    s.tone({.start = k * 0.08, .tau = tau, .gain = 0.45, .freq = run[k], .attack = 0.003});
    s.tone({.start = k * 0.08, .tau = tau * 0.6, .gain = 0.15, .freq = run[k] * 2,
            .attack = 0.003});
  }
  // A bell: inharmonic partials over 2.1 kHz.
  s.ring({.start = 0.24,
          .freqs = {2100, 2520, 4200, 5670},
          .taus = {0.45, 0.35, 0.25, 0.15},
          .gains = {1, 0.5, 0.4, 0.25},
          .gain = 0.25});
  // C5 and E5 in brass give the held C7 a warm floor; the gain is low so that the run stays in
  // front.
  _brass(s, 0.24, 523.25, 0.3, 0.3);
  _brass(s, 0.24, 659.25, 0.3, 0.3);
  s.echoes({{0.1, 0.25}, {0.22, 0.12}}, 0.35);
  s.highpass(80).fade_out(0.3).normalize(-1);
}

void SoundBank::_countdown(SoundSynth& s) {
  // Both tones are cut at 0.12 s and no echoes are added, so the beep is over before the 0.03 s
  // fade at the end of its 0.22 s. That keeps repeated counts apart.
  s.tone({.start = 0, .tau = 0.05, .gain = 0.7, .freq = 1318.5, .attack = 0.002, .length = 0.12});
  s.tone({.start = 0, .tau = 0.035, .gain = 0.25, .freq = 2637, .attack = 0.002, .length = 0.12});
  s.highpass(150).fade_out(0.03).normalize(-1);
}

void SoundBank::_stage_up(SoundSynth& s) {
  // One short pickup note. It lasts 0.28 s and so overlaps the chord that enters at 0.12 s.
  _brass(s, 0, 392, 0.07, 0.5);  // G4
  for (const double f : {523.25, 659.25, 783.99}) _brass(s, 0.12, f, 0.22, 0.45);
  // The partials are C7, E7 and G7, two octaves above the chord. The drum below carries the same
  // start of 0.12 s.
  s.ring({.start = 0.12,
          .freqs = {2093, 2637, 3136},
          .taus = {0.2, 0.15, 0.1},
          .gains = {1, 0.6, 0.4},
          .gain = 0.12});
  s.tone({.start = 0.12, .tau = 0.15, .gain = 0.55, .freq = 110, .freq_end = 70, .f_tau = 0.05,
          .attack = 0.002, .drive = 1.5, .length = 0.6});
  s.echoes({{0.1, 0.22}, {0.21, 0.1}}, 0.35);
  s.highpass(60).fade_out(0.2).normalize(-1);
}

void SoundBank::_victory(SoundSynth& s) {
  // The fanfare opens with G4 three times, at 0, 0.1 and 0.2 s, each cut after 0.24 s.
  for (int k = 0; k < 3; ++k) _brass(s, k * 0.1, 392, 0.06, 0.5);
  for (const double f : {523.25, 659.25, 783.99}) _brass(s, 0.32, f, 0.2, 0.45);
  // D5 and E5 lead in at 0.78 and 0.88 s while the first chord, which runs to 1.12 s, is still
  // sounding.
  _brass(s, 0.78, 587.33, 0.06, 0.5);
  _brass(s, 0.88, 659.25, 0.06, 0.5);
  // The final chord adds C6 on top and C4 below. Capped at 1.5 s, it ends at 2.5 s; the layers
  // that follow repeat its start of 1.0 s.
  for (const double f : {523.25, 659.25, 783.99, 1046.5, 261.63}) _brass(s, 1.0, f, 0.55, 0.45);
  s.tone({.start = 1.0, .tau = 0.3, .gain = 0.7, .freq = 130.8, .freq_end = 90, .f_tau = 0.1,
          .attack = 0.002, .drive = 1.6, .length = 1.4});
  s.noise({.start = 1.0, .tau = 0.06, .gain = 0.25, .lp = 900, .lp_end = 300, .lp_tau = 0.05});
  s.ring({.start = 1.0,
          .freqs = {2093, 2637, 3136, 4186},
          .taus = {0.6, 0.45, 0.35, 0.25},
          .gains = {1, 0.7, 0.5, 0.3},
          .gain = 0.16});
  s.band({.start = 1.0, .tau = 0.6, .gain = 0.1, .freq = 7000, .freq_end = 6000, .f_tau = 0.3,
          .q = 0.8, .attack = 0.02});
  // The latest repeat of the chord ends at 2.5 + 0.42 = 2.92 s, inside the 3.0 s of the sound.
  s.echoes({{0.12, 0.28}, {0.26, 0.16}, {0.42, 0.08}}, 0.35);
  s.highpass(60).fade_out(0.5).normalize(-1);
}

// ---------------------------------------------------------------------------------------
// Enemies, grenades and explosions.

void SoundBank::_robot_death(SoundSynth& s) {
  s.noise({.start = 0, .tau = 0.006, .gain = 0.9, .hp = 1500});
  s.tone({.start = 0, .tau = 0.12, .gain = 0.8, .freq = s.vary(120, 0.08), .freq_end = 45,
          .f_tau = 0.08, .attack = 0.001, .drive = 2});
  // Inharmonic ratios of a struck metal shell.
  const double base = s.vary(430, 0.06);
  // All six partials are scaled from one draw between about 404 and 456 Hz, so variants are larger
  // or smaller shells of the same metal. Separate draws would change the ratios.
  s.ring({.start = 0.005,
          .freqs = {base, base * 1.6, base * 2.63, base * 4, base * 6, base * 8.6},
          .taus = {0.35, 0.28, 0.2, 0.14, 0.09, 0.06},
          .gains = {1, 0.7, 0.55, 0.4, 0.28, 0.18},
          .gain = 0.6});
  s.band({.start = 0.01, .tau = 0.2, .gain = 0.3, .freq = 4000, .freq_end = 1200, .f_tau = 0.25,
          .q = 1, .attack = 0.01});
  // Sparse grains from 0.05 to 1.05 s, debris that goes on falling while the ring dies.
  s.grains({.start = 0.05, .length = 1.0, .rate = 35, .tau = 0.5, .gain = 0.25, .hp = 1500,
            .grain_tau = 0.002});
  s.highpass(40).fade_out(0.3).normalize(-1);
}

void SoundBank::_bolt_launch(SoundSynth& s) {
  // Drops from between 1288 and 1512 Hz to 260 Hz; this steep fall is what makes it read as an
  // energy shot and not a gunshot.
  s.tone({.start = 0, .tau = 0.1, .gain = 0.8, .freq = s.vary(1400, 0.08), .freq_end = 260,
          .f_tau = 0.07, .attack = 0.004, .drive = 2.5});
  s.band({.start = 0, .tau = 0.08, .gain = 0.35, .freq = 2400, .freq_end = 700, .f_tau = 0.08,
          .q = 1.5, .attack = 0.003});
  // The lowpass closes from 9000 to 2500 Hz, where the highpass already stands, so the hiss
  // narrows away as well as fading.
  s.noise({.start = 0, .tau = 0.05, .gain = 0.25, .lp = 9000, .lp_end = 2500, .lp_tau = 0.06,
           .hp = 2500, .attack = 0.002});
  s.highpass(80).fade_out(0.08).normalize(-1);
}

void SoundBank::_merc_shot(SoundSynth& s) {
  s.noise({.start = 0, .tau = 0.004, .gain = 1, .hp = 1800});
  // Built like _ak_shot with a lower band and thump (2500 and 135 Hz against 2800 and 150 Hz), so
  // enemy fire can be told from the player's rifle.
  s.band({.start = 0, .tau = 0.03, .gain = 0.8, .freq = s.vary(2500, 0.1), .freq_end = 600,
          .f_tau = 0.03, .q = 0.8});
  s.tone({.start = 0, .tau = 0.04, .gain = 0.8, .freq = s.vary(135, 0.08), .freq_end = 48,
          .f_tau = 0.02, .attack = 0.0004, .drive = 1.8});
  s.noise({.start = 0.0008, .tau = 0.06, .gain = 0.55, .lp = 3800, .lp_end = 450, .lp_tau = 0.05,
           .hp = 90});
  s.noise({.start = 0.012, .tau = 0.18, .gain = 0.15, .lp = 1200, .lp_end = 380, .lp_tau = 0.14,
           .hp = 60, .attack = 0.01, .poles = 2});
  s.drive(2.2);
  // Four repeats, one more than the player's guns have. The drawn ranges, 81 to 99, 180 to 220 and
  // 315 to 385 ms, do not touch, so the order holds in every variant.
  s.echoes({{s.vary(0.09, 0.1), 0.28}, {s.vary(0.2, 0.1), 0.15}, {s.vary(0.35, 0.1), 0.08},
            {0.52, 0.04}},
           0.2);
  s.highpass(35).fade_out(0.15).normalize(-1);
}

void SoundBank::_bullet_whiz(SoundSynth& s) {
  s.noise({.start = 0, .tau = 0.0012, .gain = 0.4, .hp = 3000});
  // The high q makes a narrow, whistling band. It falls from between 4576 and 5824 Hz to 1800 Hz,
  // as a passing object seems to drop in pitch.
  s.band({.start = 0, .tau = 0.05, .gain = 0.8, .freq = s.vary(5200, 0.12), .freq_end = 1800,
          .f_tau = 0.06, .q = 3, .attack = 0.015});
  s.tone({.start = 0.005, .tau = 0.05, .gain = 0.3, .freq = s.vary(3400, 0.1), .freq_end = 1600,
          .f_tau = 0.06, .attack = 0.02});
  // The highest highpass of all the recipes. The whistle ends at 1600 Hz, so nothing it needs lies
  // near 400 Hz, and low noise is kept out of the mix.
  s.highpass(400).fade_out(0.04).normalize(-1);
}

void SoundBank::_merc_death(SoundSynth& s) {
  // The driven thump falls to 48 Hz and carries the blow; the noise, grains and ring over it are
  // cloth and gear.
  s.tone({.start = 0, .tau = 0.07, .gain = 0.9, .freq = s.vary(110, 0.08), .freq_end = 48,
          .f_tau = 0.04, .attack = 0.001, .drive = 1.8});
  s.noise({.start = 0, .tau = 0.04, .gain = 0.6, .lp = s.vary(2500, 0.1), .lp_end = 400,
           .lp_tau = 0.04, .hp = 80, .attack = 0.001});
  s.grains({.start = 0.01, .length = 0.3, .rate = s.vary(200, 0.2), .tau = 0.12, .gain = 0.2,
            .hp = 1800});
  // Kept at gain 0.1 so that the gear only glints; a louder ring would bring this close to
  // _robot_death.
  s.ring({.start = 0.02,
          .freqs = {s.vary(1600, 0.05), 2550, 3700},
          .taus = {0.04, 0.03, 0.02},
          .gains = {1, 0.6, 0.35},
          .gain = 0.1});
  s.highpass(40).fade_out(0.08).normalize(-1);
}

void SoundBank::_body_fall(SoundSynth& s) {
  // The first impact starts between 69 and 81 Hz and ends at 38 Hz, the heavier of the two.
  s.tone({.start = 0, .tau = 0.07, .gain = 0.9, .freq = s.vary(75, 0.08), .freq_end = 38,
          .f_tau = 0.04, .attack = 0.002, .drive = 1.6});
  s.noise({.start = 0, .tau = 0.05, .gain = 0.6, .lp = s.vary(600, 0.15), .lp_end = 200,
           .lp_tau = 0.05, .hp = 30, .attack = 0.002, .poles = 2});
  // The second impact, softer and slightly higher. Its noise in the next row repeats the start of
  // 0.12 s, and the two must stay together.
  s.tone({.start = 0.12, .tau = 0.05, .gain = 0.55, .freq = s.vary(85, 0.08), .freq_end = 45,
          .f_tau = 0.03, .attack = 0.002, .drive = 1.2});
  s.noise({.start = 0.12, .tau = 0.04, .gain = 0.35, .lp = 500, .lp_end = 200, .lp_tau = 0.04,
           .hp = 30, .attack = 0.002, .poles = 2});
  s.grains({.start = 0.005, .length = 0.25, .rate = s.vary(250, 0.25), .tau = 0.1, .gain = 0.22,
            .hp = 2000});
  s.ring({.start = 0.01,
          .freqs = {s.vary(1100, 0.05), 1800, 2700},
          .taus = {0.05, 0.035, 0.022},
          .gains = {1, 0.6, 0.35},
          .gain = 0.1});
  s.highpass(30).fade_out(0.08).normalize(-1);
}

void SoundBank::_grenade_pin(SoundSynth& s) {
  // The scrape rises from 4200 to 5000 Hz and leads up to the snap at t.
  s.band({.start = 0, .tau = 0.035, .gain = 0.3, .freq = 4200, .freq_end = 5000, .f_tau = 0.04,
          .q = 2, .attack = 0.02});
  s.grains({.start = 0, .length = 0.06, .rate = 600, .tau = 0.04, .gain = 0.12, .hp = 3000});
  // The snap comes 63 to 77 ms in, so even the earliest one follows the grains, whose span ends at
  // 60 ms.
  const double t = s.vary(0.07, 0.1);
  s.noise({.start = t, .tau = 0.002, .gain = 0.8, .hp = 2500});
  s.ring({.start = t,
          .freqs = {s.vary(2800, 0.04), 4350, 6100, 7900},
          .taus = {0.04, 0.028, 0.018, 0.012},
          .gains = {1, 0.6, 0.35, 0.2},
          .gain = 0.6});
  s.highpass(150).fade_out(0.04).normalize(-2);
}

void SoundBank::_grenade_throw(SoundSynth& s) {
  // The attack of 90 ms is longer than tau, so this is a swell with no hit at its front, and the
  // band rises to 1300 Hz with the arm's swing.
  s.band({.start = 0, .tau = 0.06, .gain = 0.6, .freq = s.vary(500, 0.08), .freq_end = 1300,
          .f_tau = 0.1, .q = 0.8, .attack = 0.09});
  s.noise({.start = 0.03, .tau = 0.05, .gain = 0.25, .lp = 6000, .lp_end = 3000, .lp_tau = 0.08,
           .hp = 1800, .attack = 0.06});
  // A tiny click near the start, listed last although it sounds before the hiss above. Layers add
  // up whatever their order in time, but moving a row moves its draws.
  s.noise({.start = 0.005, .tau = 0.0015, .gain = 0.3, .hp = 3000});
  s.highpass(120).fade_out(0.06).normalize(-2);
}

void SoundBank::_grenade_bounce(SoundSynth& s) {
  s.noise({.start = 0, .tau = 0.003, .gain = 0.6, .lp = 3500, .hp = 400});
  // Low modes that die fast: a dull clank of a thick shell, not a bell.
  const double base = s.vary(900, 0.08);
  // One draw between 828 and 972 Hz scales the whole set, so each variant keeps the ratios of the
  // same shell. The longest tau is 30 ms.
  s.ring({.start = 0,
          .freqs = {base, base * 1.58, base * 2.45, base * 3.7},
          .taus = {0.03, 0.022, 0.016, 0.01},
          .gains = {1, 0.7, 0.45, 0.25},
          .gain = 0.6});
  s.tone({.start = 0, .tau = 0.02, .gain = 0.5, .freq = s.vary(220, 0.08), .freq_end = 140,
          .f_tau = 0.015});
  // A little grit after the clank, from the ground and not the shell; its rate is drawn from 175
  // to 325.
  s.grains({.start = 0.01, .length = 0.12, .rate = s.vary(250, 0.3), .tau = 0.05, .gain = 0.2,
            .hp = 1500, .grain_tau = 0.0015});
  s.highpass(100).fade_out(0.04).normalize(-1.5);
}

void SoundBank::_explosion(SoundSynth& s) {
  s.noise({.start = 0, .tau = 0.012, .gain = 1, .hp = 400});
  // The deepest layer: from between about 60.7 and 71.3 Hz down to 25 Hz, slowly enough to be felt
  // as a push.
  s.tone({.start = 0, .tau = 0.34, .gain = 1, .freq = s.vary(66, 0.08), .freq_end = 25,
          .f_tau = 0.13, .attack = 0.002, .drive = 2.6});
  // Nearly an octave higher and half as long, this second thump keeps the blast audible where the
  // deep one is too low to be reproduced.
  s.tone({.start = 0, .tau = 0.16, .gain = 0.7, .freq = s.vary(128, 0.1), .freq_end = 44,
          .f_tau = 0.06, .attack = 0.001, .drive = 2});
  s.noise({.start = 0, .tau = 0.24, .gain = 1, .lp = 2600, .lp_end = 150, .lp_tau = 0.2, .hp = 22,
           .attack = 0.002, .poles = 2});
  s.noise({.start = 0, .tau = 0.07, .gain = 0.7, .lp = 7000, .lp_end = 900, .lp_tau = 0.05,
           .hp = 120});
  s.band({.start = 0.01, .tau = 0.36, .gain = 0.35, .freq = 900, .freq_end = 210, .f_tau = 0.3,
          .q = 0.6});
  // Dense debris from 0.03 to 1.13 s. The sparser, quieter row below runs from 0.3 to 1.8 s, so
  // the fall thins out gradually instead of stopping.
  s.grains({.start = 0.03, .length = 1.1, .rate = 90, .tau = 0.45, .gain = 0.4, .hp = 1800,
            .grain_tau = 0.003});
  s.grains({.start = 0.3, .length = 1.5, .rate = 20, .tau = 0.7, .gain = 0.22, .hp = 2600,
            .grain_tau = 0.002});
  // The long rumble swells in over 80 ms behind the blast. With tau 0.9 it is the slowest layer to
  // die, and the reason the sound needs its 3.2 s.
  s.noise({.start = 0.05, .tau = 0.9, .gain = 0.36, .lp = 520, .lp_end = 130, .lp_tau = 0.9,
           .hp = 25, .attack = 0.08, .poles = 2});
  s.drive(3.2);
  // The drawn delays span 144 to 176, 306 to 374 and 522 to 638 ms, all short of the fixed 0.92 s,
  // so the repeats always come in order and get quieter one by one.
  s.echoes({{s.vary(0.16, 0.1), 0.42},
            {s.vary(0.34, 0.1), 0.28},
            {s.vary(0.58, 0.1), 0.17},
            {0.92, 0.09},
            {1.35, 0.045}},
           0.14);
  // The lowest highpass of the recipes, kept under the 25 Hz end of the deep thump. The peak
  // target is also the highest, in keeping with the base level of 0 this id has in GameAudio.
  s.highpass(22).fade_out(0.6).normalize(-0.3);
}
// clang-format on
