/*
 * Checks how a PlayerProfile is read from and written to its text file, and how its setters guard
 * names, experience, records and skins. The file tests run on a fixture that redirects the user
 * data directory to a FakeOS and captures the log, so a test writes raw text, loads it into a
 * fresh profile, and then inspects fields, warnings and the files left on disk. Captured log
 * entries add up within one test, so warning counts are cumulative and depend on the order of
 * loads and saves. The last group of tests works on profiles in memory and needs no fixture.
 */
#include "scripts/player_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/os.h"
#include "engine/core/text.h"

namespace {

namespace fs = std::filesystem;
using eng::LogLevel;

// Binary mode keeps the bytes as they are on disk, which the exact comparisons below depend on. A
// file that cannot be opened yields an empty string, so absence has to be checked with fs::exists
// instead.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held. The stream is closed on return, so a load that follows sees the
// full text, and the string_view carries its length, so zero bytes inside the text are written
// too.
void write_file(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// GoogleTest builds a new fixture object for each test, so the fake system and the captured log
// start fresh every time.
class ProfileFileTest : public ::testing::Test {
 protected:
  std::string path() { return PlayerProfile::file_path(); }
  void write(std::string_view text) { write_file(path(), text); }
  // Starts from a newly constructed profile, so a field the text does not set, or sets badly,
  // shows its default afterwards. Repeated calls in one test overwrite the same file.
  PlayerProfile loaded(std::string_view text) {
    write(text);
    PlayerProfile p;
    p.load_from_disk();
    return p;
  }

  // Must be declared before use_os_, which is constructed from it. Members are destroyed in
  // reverse order, so the override goes first and never refers to a dead object.
  eng::FakeOS os_;
  eng::OSOverride use_os_{os_};
  eng::LogCapture logs_;
};

TEST_F(ProfileFileTest, FileLivesInTheUserDataDirectory) {
  EXPECT_EQ(path(), (fs::path(os_.get_user_data_dir()) / "profile.cfg").string());
}

TEST_F(ProfileFileTest, MissingFileKeepsTheDefaultsAndTheCameraFov) {
  PlayerProfile p;
  // Differs from the built-in default of 75, so the check after loading can tell "left alone" from
  // "reset to the default".
  p.fov = 90.0;  // the controller's scene camera
  p.load_from_disk();
  EXPECT_EQ(p.fov, 90.0);
  EXPECT_EQ(p.player_name, "Игрок");
  EXPECT_EQ(p.battle_mode, "endless");
  EXPECT_EQ(p.enemy_kind, "mercs");
  EXPECT_EQ(p.shadow_quality, PlayerProfile::HIGH);
  EXPECT_EQ(p.outfit_id, "field");
  EXPECT_EQ(p.crosshair_color, "white");
  // A missing file is a normal first start: it logs nothing, and loading alone does not create the
  // file.
  EXPECT_EQ(logs_.entries().size(), 0u);
  EXPECT_FALSE(fs::exists(path()));
}

// One row of the loading table: a label for failure messages, the file's text, and the checks to
// run on the profile loaded from it.
struct LoadCase {
  const char* what;
  const char* file;
  std::function<void(const PlayerProfile&)> check;
};

TEST_F(ProfileFileTest, LoadsFieldsByTheTableRules) {
  const std::vector<LoadCase> cases = {
      {"legacy record without a records section", "[profile]\nbest_kills=12\n",
       [](const PlayerProfile& p) {
         // A failed ASSERT inside one of these lambdas leaves only that lambda; the loop then
         // carries on with the next row. The size check comes first so that the lookup below is
         // known to concern the sole entry.
         ASSERT_EQ(p.best_kills_by_map.size(), 1u);
         EXPECT_EQ(p.get_best_kills("tarven"), 12);
       }},
      {"legacy record of 0 is no record", "[profile]\nbest_kills=0\n",
       [](const PlayerProfile& p) { EXPECT_TRUE(p.best_kills_by_map.empty()); }},
      {"a records section overrides the legacy record",
       "[profile]\nbest_kills=12\n[records]\nwarehouse=5\n",
       [](const PlayerProfile& p) {
         EXPECT_EQ(p.get_best_kills("warehouse"), 5);
         // The old single record would have landed under "tarven", as in the first row. Its
         // absence shows that a records section replaces it rather than merging with it.
         EXPECT_FALSE(p.best_kills_by_map.has("tarven"));
       }},
      {"records of 0 or less, and not finite, are dropped; order is file order",
       "[records]\nb=0\nz=7\na=-3\nc=9\n[wave_records]\nx=0\ny=4\n"
       "[arms_records]\nt=0.0\nu=-1.5\nv=61.25\nw=nan\nq=inf\nr=12\n",
       [](const PlayerProfile& p) {
         // The keys are collected in iteration order. From b=0, z=7, a=-3, c=9 only z and c
         // survive, and "z" before "c" rules out a map sorted by key.
         std::vector<std::string> keys;
         for (const auto& [k, v] : p.best_kills_by_map) keys.push_back(k);
         EXPECT_EQ(keys, (std::vector<std::string>{"z", "c"}));
         EXPECT_EQ(p.get_best_kills("c"), 9);
         ASSERT_EQ(p.best_wave_by_map.size(), 1u);
         EXPECT_EQ(p.get_best_wave("y"), 4);
         // Of the six times, 0.0, -1.5, nan and inf are dropped, which leaves v and r.
         ASSERT_EQ(p.best_arms_time_by_map.size(), 2u);
         EXPECT_EQ(p.get_best_arms_time("v"), 61.25);
         EXPECT_EQ(p.get_best_arms_time("r"), 12.0);  // an int where a float is written
       }},
      {"unknown mode and enemies fall back", "[loadout]\nmode=\"duel\"\nenemies=\"zombies\"\n",
       [](const PlayerProfile& p) {
         EXPECT_EQ(p.battle_mode, "endless");
         EXPECT_EQ(p.enemy_kind, "mercs");
       }},
      {"known mode and enemies load",
       "[loadout]\nmode=\"arms\"\nenemies=\"robots\"\nmap=\"warehouse\"\n",
       [](const PlayerProfile& p) {
         EXPECT_EQ(p.battle_mode, "arms");
         EXPECT_EQ(p.enemy_kind, "robots");
         EXPECT_EQ(p.map_id, "warehouse");
       }},
      {"a mode that is no text falls back", "[loadout]\nmode=2\n",
       [](const PlayerProfile& p) { EXPECT_EQ(p.battle_mode, "endless"); }},
      {"an unknown crosshair colour keeps the present one",
       "[settings]\ncrosshair_color=\"pink\"\n",
       [](const PlayerProfile& p) { EXPECT_EQ(p.crosshair_color, "white"); }},
      {"a known crosshair colour loads", "[settings]\ncrosshair_color=\"cyan\"\n",
       [](const PlayerProfile& p) { EXPECT_EQ(p.crosshair_color, "cyan"); }},
      {"resolution with the multiplication sign is normalised",
       "[settings]\nresolution=\" 1920×1080 \"\n",
       [](const PlayerProfile& p) {
         // The blanks around the value are trimmed and the multiplication sign becomes a plain
         // "x", so the stored text has one spelling and still parses into a size.
         EXPECT_EQ(p.resolution, "1920x1080");
         EXPECT_EQ(p.get_resolution(), eng::Vector2i(1920, 1080));
       }},
      {"too small a resolution is native", "[settings]\nresolution=\"320x200\"\n",
       [](const PlayerProfile& p) { EXPECT_EQ(p.resolution, ""); }},
      {"a text that is no size is native", "[settings]\nresolution=\"широкий\"\n",
       [](const PlayerProfile& p) {
         EXPECT_EQ(p.resolution, "");
         // A zero size stands for the native resolution, so a caller has to test for it before
         // using the numbers.
         EXPECT_EQ(p.get_resolution(), eng::Vector2i(0, 0));
       }},
      {"settings below their ranges are clamped up",
       "[loadout]\nweapon_slot=-4\n[progress]\nxp=-50\n[settings]\nmouse_sensitivity=0.01\nfov=10."
       "0\n"
       "mobile_ui=-1\ntouch_button_scale=0.1\ntouch_button_transparency=0.0\ncrosshair_size=0.1\n"
       "crosshair_opacity=0.0\nmaster_volume=-2.0\nshadow_quality=-3\n",
       [](const PlayerProfile& p) {
         EXPECT_EQ(p.weapon_slot, 0);
         EXPECT_EQ(p.xp, 0);
         // Exact comparison of doubles is fine here: a clamped value is the bound itself, not the
         // result of arithmetic.
         EXPECT_EQ(p.mouse_sensitivity, 0.2);
         EXPECT_EQ(p.fov, 60.0);
         EXPECT_EQ(p.mobile_ui, 0);
         EXPECT_EQ(p.touch_button_scale, 0.7);
         EXPECT_EQ(p.touch_button_transparency, 0.2);
         EXPECT_EQ(p.crosshair_size, 0.5);
         EXPECT_EQ(p.crosshair_opacity, 0.1);
         EXPECT_EQ(p.master_volume, 0.0);
         EXPECT_EQ(p.shadow_quality, PlayerProfile::OFF);
       }},
      {"settings above their ranges are clamped down",
       "[settings]\nmouse_sensitivity=9.5\nfov=170\nmobile_ui=7\ntouch_button_scale=4.0\n"
       "touch_button_transparency=1.0\ncrosshair_size=3.0\ncrosshair_opacity=2.0\nmaster_volume=1."
       "5\n"
       "shadow_quality=99\n",
       [](const PlayerProfile& p) {
         EXPECT_EQ(p.mouse_sensitivity, 3.0);
         EXPECT_EQ(p.fov, 110.0);
         EXPECT_EQ(p.mobile_ui, 2);
         EXPECT_EQ(p.touch_button_scale, 1.3);
         EXPECT_EQ(p.touch_button_transparency, 0.9);
         EXPECT_EQ(p.crosshair_size, 2.0);
         EXPECT_EQ(p.crosshair_opacity, 1.0);
         EXPECT_EQ(p.master_volume, 1.0);
         EXPECT_EQ(p.shadow_quality, PlayerProfile::HIGH);
       }},
      {"non-finite and mistyped settings keep the present values",
       "[settings]\nfov=nan\nmouse_sensitivity=inf\nmaster_volume=-inf\ncrosshair_size=\"big\"\n"
       "third_person=1\nshow_stats=\"yes\"\n[net]\nenabled=0\n",
       [](const PlayerProfile& p) {
         EXPECT_EQ(p.fov, 75.0);
         // Ignoring differs from clamping: an infinite sensitivity clamped to its range would give
         // 3.0, and a volume of minus infinity would give 0.0. Both stay at their default of 1.0
         // instead.
         EXPECT_EQ(p.mouse_sensitivity, 1.0);
         EXPECT_EQ(p.master_volume, 1.0);
         EXPECT_EQ(p.crosshair_size, 1.0);
         // The file holds the number 1, which is not accepted as a boolean. Converting it would
         // have switched the option on.
         EXPECT_FALSE(p.third_person);
         EXPECT_FALSE(p.show_stats);
         EXPECT_FALSE(p.net_enabled);
       }},
      {"floats where ints are expected are truncated",
       "[loadout]\nweapon_slot=2.9\n[settings]\nmobile_ui=1.5\n",
       [](const PlayerProfile& p) {
         // 2.9 becomes 2 where rounding would give 3.
         EXPECT_EQ(p.weapon_slot, 2);
         EXPECT_EQ(p.mobile_ui, 1);
       }},
      {"experience saturates at the 64-bit limit", "[progress]\nxp=1e30\n",
       [](const PlayerProfile& p) { EXPECT_EQ(p.xp, std::numeric_limits<std::int64_t>::max()); }},
      {"experience that is no number is 0", "[progress]\nxp=\"много\"\n",
       [](const PlayerProfile& p) { EXPECT_EQ(p.xp, 0); }},
      {"a Cyrillic name is cut to 16 characters", "[profile]\nname=\"Александр Невский Второй\"\n",
       [](const PlayerProfile& p) { EXPECT_EQ(p.player_name, "Александр Невски"); }},
      {"a blank name is the default", "[profile]\nname=\"   \\t \"\n",
       [](const PlayerProfile& p) { EXPECT_EQ(p.player_name, "Игрок"); }},
      {"control characters leave the name", "[profile]\nname=\" Ва\\nся\\u0007 \"\n",
       [](const PlayerProfile& p) { EXPECT_EQ(p.player_name, "Вася"); }},
      {"the server address loses its blanks; booleans load",
       "[net]\nenabled=true\nserver=\"  ws://10.0.0.2:9000 \"\n",
       [](const PlayerProfile& p) {
         EXPECT_TRUE(p.net_enabled);
         EXPECT_EQ(p.server_url, "ws://10.0.0.2:9000");
       }},
      {"skins load as stored, in file order; other types are skipped",
       "[skins]\nshotgun=\"crimson_pulse\"\nrifle=\"tactical_carbon\"\npistol=3\n",
       [](const PlayerProfile& p) {
         ASSERT_EQ(p.weapon_skins.size(), 2u);
         // File order is kept: "rifle" would come first if the entries were sorted.
         EXPECT_EQ(p.weapon_skins.begin()->first, "shotgun");
         EXPECT_EQ(p.get_weapon_skin("rifle"), "tactical_carbon");
         // The number stored for the pistol was skipped, and a weapon without an entry reports
         // "factory".
         EXPECT_EQ(p.get_weapon_skin("pistol"), "factory");
       }},
      {"an empty file is the default profile", "",
       [](const PlayerProfile& p) {
         EXPECT_EQ(p.player_name, "Игрок");
         EXPECT_EQ(p.xp, 0);
       }},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(loaded(c.file));
    // The log is shared by all rows, so the count covers the rows before this one too. A single
    // warning fails its own row and those after it; the first failing row is the one to look at.
    EXPECT_EQ(logs_.count(LogLevel::WARNING), 0u);
  }
}

// The exact bytes a full save must produce: section order, key order, blank lines and number
// format. Whole doubles keep their fraction (fov=90.0), integers have none, and quotes,
// backslashes and line breaks inside texts are escaped. Adding, renaming or moving a saved field
// means changing this text as well.
constexpr std::string_view kFullFile =
    "[profile]\n\nname=\"Мастер \\\"Ё\\\" \\\\\"\n\n"
    "[progress]\n\nxp=1234\n\n"
    "[records]\n\ntarven=12\nwarehouse=30\n\n"
    "[wave_records]\n\nwarehouse=7\n\n"
    "[arms_records]\n\ntarven=95.5\n\n"
    "[loadout]\n\nmap=\"ware\\nhouse\"\nweapon_slot=2\noutfit=\"urban\"\nenemies=\"robots\"\nmode="
    "\"arms\"\n\n"
    "[skins]\n\nrifle=\"gold_standard\"\npistol=\"crimson_pulse\"\n\n"
    "[settings]\n\nmouse_sensitivity=1.25\nfov=90.0\nthird_person=true\nmobile_ui=2\ntouch_button_"
    "scale=1.1\n"
    "touch_button_transparency=0.45\ncrosshair_color=\"cyan\"\ncrosshair_size=1.5\ncrosshair_"
    "opacity=0.6\n"
    "master_volume=0.0\nshadow_quality=1\nshow_stats=true\nfullscreen=true\nresolution="
    "\"1600x900\"\n\n"
    "[net]\n\nenabled=true\nserver=\"wss://example.org:9000\"\n";

// Fills the profile with mostly non-default values, compares the saved file byte for byte, then
// loads and saves it again.
TEST_F(ProfileFileTest, SavesEverySectionInOrderAndRoundTrips) {
  PlayerProfile p;
  p.set_player_name("Мастер \"Ё\" \\");
  p.add_xp(1234);
  // The order of these calls decides the order of lines in the records section, because entries
  // are written in the order they were added.
  p.submit_kills("tarven", 12);
  p.submit_kills("warehouse", 30);
  p.submit_wave("warehouse", 7);
  p.submit_arms_time("tarven", 95.5);
  p.map_id = "ware\nhouse";  // a line break must not break the file
  p.weapon_slot = 2;
  p.outfit_id = "urban";
  p.enemy_kind = "robots";
  p.battle_mode = "arms";
  p.set_weapon_skin("rifle", "gold_standard");
  p.set_weapon_skin("pistol", "crimson_pulse");
  p.mouse_sensitivity = 1.25;
  p.fov = 90.0;
  p.third_person = true;
  p.mobile_ui = 2;
  p.touch_button_scale = 1.1;
  p.touch_button_transparency = 0.45;
  p.crosshair_color = "cyan";
  p.crosshair_size = 1.5;
  p.crosshair_opacity = 0.6;
  p.master_volume = 0.0;
  p.shadow_quality = PlayerProfile::LOW;
  p.show_stats = true;
  p.fullscreen = true;
  p.resolution = "1600x900";
  p.net_enabled = true;
  p.server_url = "wss://example.org:9000";
  p.save_to_disk();
  EXPECT_EQ(read_file(path()), kFullFile);

  PlayerProfile back;
  back.load_from_disk();
  EXPECT_EQ(back.player_name, p.player_name);
  EXPECT_EQ(back.map_id, "ware\nhouse");
  // Saving the reloaded profile must give the same bytes. This covers the fields not compared one
  // by one above: a value lost on loading would appear here as its default.
  back.save_to_disk();
  EXPECT_EQ(read_file(path()), kFullFile);
  EXPECT_EQ(logs_.entries().size(), 0u);
  // A finished save leaves no ".tmp" file beside the profile.
  EXPECT_FALSE(fs::exists(path() + ".tmp"));
}

TEST_F(ProfileFileTest, EmptyTablesWriteNoSectionAndUnknownKeysDisappear) {
  // Holds an unknown key in a known section and a whole unknown section. Saving writes the file
  // anew from the profile's own fields, so neither survives a load and save.
  write("[profile]\nname=\"Лис\"\nclan=\"x\"\n[mods]\nextra=1\n");
  PlayerProfile p;
  p.load_from_disk();
  p.save_to_disk();
  const std::string text = read_file(path());
  EXPECT_EQ(text.find("clan"), std::string::npos);
  EXPECT_EQ(text.find("[mods]"), std::string::npos);
  EXPECT_EQ(text.find("[records]"), std::string::npos);
  EXPECT_EQ(text.find("[arms_records]"), std::string::npos);
  EXPECT_EQ(text.find("[wave_records]"), std::string::npos);
  EXPECT_EQ(text.find("[skins]"), std::string::npos);
  // Pins down that [loadout] directly follows [progress] when there are no records: the three
  // record sections that would stand between them leave no empty header behind.
  EXPECT_TRUE(text.starts_with(
      "[profile]\n\nname=\"Лис\"\n\n[progress]\n\nxp=0\n\n[loadout]\n\nmap=\"\"\n"));
}

TEST_F(ProfileFileTest, LegacyRecordIsRewrittenAsARecordsSection) {
  write("[profile]\n\nname=\"Игрок\"\nbest_kills=12\n");
  PlayerProfile p;
  p.load_from_disk();
  p.save_to_disk();
  const std::string text = read_file(path());
  EXPECT_NE(text.find("[records]\n\ntarven=12\n"), std::string::npos);
  // The old key must be gone after the save. From then on the record is read from its section
  // only.
  EXPECT_EQ(text.find("best_kills"), std::string::npos);
}

TEST_F(ProfileFileTest, FailedSaveWarnsAndTheNextSaveTriesAgain) {
  // A plain file used as if it were a directory. Creating anything beneath it fails, whatever the
  // permissions of the user running the test.
  const fs::path blocker = fs::path(os_.get_user_data_dir()) / "not_a_dir";
  write_file(blocker.string(), "x");
  // Declared outside the block so that it outlives the override built on it.
  eng::FakeOS broken;
  broken.set_user_data_dir((blocker / "korvane").string());  // under a file: nothing can be created
  {
    eng::OSOverride use_broken(broken);
    PlayerProfile p;
    p.add_xp(300);
    p.save_to_disk();
    ASSERT_EQ(logs_.count(LogLevel::WARNING), 1u);
    EXPECT_TRUE(logs_.contains_fragment(LogLevel::WARNING,
                                        "PlayerProfile: не удалось сохранить профиль: "));
    EXPECT_TRUE(logs_.contains_fragment(LogLevel::WARNING, "Not a directory"));
    // A failed save leaves the profile in memory as it was, so a later save still has the
    // experience to write.
    EXPECT_EQ(p.xp, 300);

    // Repairs the same fake system while it is in use. The second save therefore has to look up
    // the directory again and must not give up because of the earlier failure.
    broken.set_user_data_dir(os_.get_user_data_dir());
    p.save_to_disk();
    // Still the one warning from the first save, so the second one succeeded quietly.
    EXPECT_EQ(logs_.count(LogLevel::WARNING), 1u);
  }
  PlayerProfile back;
  back.load_from_disk();
  EXPECT_EQ(back.xp, 300);
}

TEST_F(ProfileFileTest, DamagedFileIsKeptBesideTheNewOne) {
  // The header "[records" lacks its closing bracket. The name and the 4100 experience before it
  // are well formed, yet the load takes neither: a file is accepted as a whole or not at all.
  const std::string damaged =
      "[profile]\nname=\"Старый\"\n[progress]\nxp=4100\n[records\ntarven=40\n";
  write(damaged);
  PlayerProfile p;
  p.load_from_disk();
  EXPECT_EQ(p.xp, 0);  // the defaults
  ASSERT_EQ(logs_.count(LogLevel::WARNING), 1u);
  EXPECT_TRUE(
      logs_.contains_fragment(LogLevel::WARNING, "PlayerProfile: файл профиля не прочитан ("));
  EXPECT_TRUE(logs_.contains_fragment(LogLevel::WARNING, "profile.cfg.bad; профиль начат заново."));
  EXPECT_EQ(read_file(path() + ".bad"), damaged);
  // The damaged file was moved away, not copied, so the next save has a free path.
  EXPECT_FALSE(fs::exists(path()));

  p.add_xp(20);
  p.save_to_disk();
  // Saving the new profile must not touch the copy that was put aside.
  EXPECT_EQ(read_file(path() + ".bad"), damaged);
  EXPECT_NE(read_file(path()).find("xp=20\n"), std::string::npos);

  // A second damaged file never replaces the first copy.
  write("garbage without a section\n");
  PlayerProfile again;
  again.load_from_disk();
  EXPECT_EQ(read_file(path() + ".bad"), damaged);
  // With ".bad" taken, the next copy gets a number, starting at 2.
  EXPECT_EQ(read_file(path() + ".bad.2"), "garbage without a section\n");
}

TEST_F(ProfileFileTest, AnOverflowingNumberCostsOnlyItsOwnKey) {
  // 1e309 is beyond the largest double, about 1.8e308, and counts as infinite; 1e-400 is below the
  // smallest and becomes 0. Both are still well-formed numbers, so the file is not treated as
  // damaged and the other keys load normally.
  const PlayerProfile p = loaded(
      "[profile]\nname=\"Ира\"\n[progress]\nxp=640\n"
      "[records]\ntarven=1e309\nwarehouse=17\n[arms_records]\ntarven=-1e999\n"
      "[loadout]\noutfit=\"urban\"\n"
      "[settings]\nmaster_volume=1e400\nfov=90.0\nmouse_sensitivity=1e-400\n");
  EXPECT_FALSE(fs::exists(path() + ".bad"));
  EXPECT_EQ(logs_.count(LogLevel::WARNING), 0u);
  EXPECT_EQ(p.player_name, "Ира");
  EXPECT_EQ(p.xp, 640);
  EXPECT_EQ(p.outfit_id, "urban");
  EXPECT_EQ(p.fov, 90.0);
  EXPECT_FALSE(p.best_kills_by_map.has("tarven"));  // the infinite record is dropped
  EXPECT_EQ(p.get_best_kills("warehouse"), 17);
  // The only time in the section was negative and infinite, so nothing is left of it.
  EXPECT_TRUE(p.best_arms_time_by_map.empty());
  EXPECT_EQ(p.master_volume, 1.0);  // ignored, not clamped to 1 by accident
  // An underflow rounds to zero, which the clamp then raises to the least sensitivity.
  EXPECT_EQ(p.mouse_sensitivity, PlayerProfile::SENSITIVITY_MIN);
}

TEST_F(ProfileFileTest, DamagedBinaryFileIsShownEscapedInTheWarning) {
  // The length is passed explicitly because the text contains a zero byte: built from the pointer
  // alone, the string would end there, after 28 of its 31 bytes.
  const std::string binary("[profile]\nname=\x01\xFF\xFE\x1B]0;title\x07\0\x9B\n", 31);
  write(binary);
  PlayerProfile p;
  p.load_from_disk();
  ASSERT_EQ(logs_.count(LogLevel::WARNING), 1u);
  const std::string warning = logs_.texts(LogLevel::WARNING)[0];
  EXPECT_NE(warning.find("bad value '\\u0001\\xFF\\xFE\\u001B]0;title\\u0007\\u0000\\x9B'"),
            std::string::npos)
      << warning;
  EXPECT_TRUE(eng::utf8_is_valid(warning));
  // The cast matters where char is signed: the bytes of the Cyrillic letters in the message would
  // be negative and would wrongly count as below 0x20.
  for (const char c : warning) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << warning;
  EXPECT_EQ(read_file(path() + ".bad"), binary);  // the file itself is kept byte for byte
}

TEST_F(ProfileFileTest, DamagedFileThatCannotBeKeptIsNeverWrittenOver) {
  write("[profile\n");
  write_file(path() + ".bad", "old");
  // Together with the plain ".bad" this occupies all 99 names that a damaged file can be moved to.
  for (int n = 2; n <= 99; ++n) write_file(path() + ".bad." + std::to_string(n), "old");
  PlayerProfile p;
  p.load_from_disk();
  EXPECT_TRUE(logs_.contains_fragment(LogLevel::WARNING, "профиль не будет записан поверх него."));
  p.add_xp(500);
  p.save_to_disk();
  // With no place to keep the damaged file, the save gives up its own data rather than overwrite
  // it. The 500 experience stays in memory for the next attempt.
  EXPECT_EQ(read_file(path()), "[profile\n");
  EXPECT_TRUE(
      logs_.contains_fragment(LogLevel::WARNING, "PlayerProfile: не удалось сохранить профиль: "));

  // Once a place is free the damaged file moves there and the save goes through.
  fs::remove(path() + ".bad.50");
  // The save itself retries the move before writing, so no new load is needed.
  p.save_to_disk();
  EXPECT_TRUE(
      logs_.contains_fragment(LogLevel::WARNING, "непрочитанный файл профиля сохранён как "));
  // Number 50 is the only gap, so the search has to go through the taken names up to it and reuse
  // it.
  EXPECT_EQ(read_file(path() + ".bad.50"), "[profile\n");
  EXPECT_NE(read_file(path()).find("xp=500\n"), std::string::npos);
}

// The limit is 16 characters, not bytes. The 20 Cyrillic letters in the third row are cut to 16,
// which take 32 bytes in UTF-8; a cut at 16 bytes would leave 8. A name with nothing left after
// cleaning becomes the default.
TEST(PlayerProfile, NameIsTrimmedCleanedAndCutByCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Лис  ", "Лис"},
      {"abcdefghijklmnopqrst", "abcdefghijklmnop"},
      {"ЁжикЁжикЁжикЁжикЁжик", "ЁжикЁжикЁжикЁжик"},
      {"   ", "Игрок"},
      {"", "Игрок"},
      {"\n\t\x01", "Игрок"},
      {"Ви\xE2\x80\x8Bтя\r\nЗ", "ВитяЗ"},  // zero-width space and a line break inside
  };
  for (const Case& c : cases) {
    PlayerProfile p;
    p.set_player_name(c.in);
    EXPECT_EQ(p.player_name, c.out) << c.in;
  }
}

// The return value is the difference between the ranks before and after. For example, 650 is rank
// 3, and adding 2000 gives 2650, rank 6, so 3 ranks are gained. Zero and negative amounts change
// nothing. Near the 64-bit limit the sum stops at the maximum, and a player already at rank 7
// gains none.
TEST(PlayerProfile, AddXpCountsRanksGainedAndSaturates) {
  struct Case {
    std::int64_t start, amount, xp_after;
    int rank_after, gained;
  } cases[] = {
      {50, 250, 300, 2, 2},
      {0, 0, 0, 0, 0},
      {0, -5, 0, 0, 0},
      {99, 1, 100, 1, 1},
      {0, 4000, 4000, 7, 7},
      {650, 2000, 2650, 6, 3},
      {std::numeric_limits<std::int64_t>::max() - 10, 100, std::numeric_limits<std::int64_t>::max(),
       7, 0},
  };
  for (const Case& c : cases) {
    PlayerProfile p;
    // Set directly, so that the starting value does not depend on the method under test.
    p.xp = c.start;
    EXPECT_EQ(p.add_xp(c.amount), c.gained) << c.start << " + " << c.amount;
    EXPECT_EQ(p.xp, c.xp_after);
    EXPECT_EQ(p.get_rank(), c.rank_after);
  }
}

// A submission returns true only when it sets a new record. Equal results do not count, nor does
// an empty map name.
TEST(PlayerProfile, RecordsOnlyImprove) {
  PlayerProfile p;
  EXPECT_FALSE(p.submit_kills("tarven", 0));
  EXPECT_FALSE(p.submit_kills("", 5));
  EXPECT_TRUE(p.submit_kills("tarven", 5));
  EXPECT_FALSE(p.submit_kills("tarven", 5));
  EXPECT_FALSE(p.submit_kills("tarven", 4));
  EXPECT_TRUE(p.submit_kills("warehouse", 9));
  EXPECT_EQ(p.get_best_kills("tarven"), 5);
  EXPECT_EQ(p.get_best_kills("nowhere"), 0);
  // The best over all maps is the larger of 5 and 9, not their sum, and 0 for a profile without
  // records.
  EXPECT_EQ(p.get_best_kills_overall(), 9);
  EXPECT_EQ(PlayerProfile().get_best_kills_overall(), 0);

  EXPECT_FALSE(p.submit_wave("tarven", 0));
  EXPECT_TRUE(p.submit_wave("tarven", 3));
  EXPECT_FALSE(p.submit_wave("tarven", 3));
  EXPECT_EQ(p.get_best_wave("tarven"), 3);

  EXPECT_FALSE(p.submit_arms_time("", 50.0));
  EXPECT_FALSE(p.submit_arms_time("tarven", 0.0));
  EXPECT_FALSE(p.submit_arms_time("tarven", -3.0));
  // NaN needs a check of its own, since it compares false with everything and would pass a plain
  // test for "zero or less".
  EXPECT_FALSE(p.submit_arms_time("tarven", std::nan("")));
  EXPECT_FALSE(p.submit_arms_time("tarven", std::numeric_limits<double>::infinity()));
  // For times less is better, and 0.0 means "no record". A plain "less than the stored value"
  // would therefore refuse the first time.
  EXPECT_TRUE(p.submit_arms_time("tarven", 300.0));  // the first positive time is a record
  EXPECT_FALSE(p.submit_arms_time("tarven", 300.0));
  EXPECT_FALSE(p.submit_arms_time("tarven", 301.0));
  EXPECT_TRUE(p.submit_arms_time("tarven", 299.5));
  EXPECT_EQ(p.get_best_arms_time("tarven"), 299.5);
  EXPECT_EQ(p.get_best_arms_time("warehouse"), 0.0);
}

TEST(PlayerProfile, CrosshairColourAndSkinsFallBack) {
  PlayerProfile p;
  EXPECT_EQ(p.get_crosshair_color(), eng::Color(1.0f, 1.0f, 1.0f));
  p.crosshair_color = "red";
  EXPECT_EQ(p.get_crosshair_color(), eng::Color(1.0f, 0.24f, 0.2f));
  p.crosshair_color = "pink";
  // The getter turns an unknown name into white while the field keeps the text. Loading is
  // different: there an unknown name never reaches the field.
  EXPECT_EQ(p.get_crosshair_color(), eng::Color(1.0f, 1.0f, 1.0f));

  EXPECT_EQ(p.get_weapon_skin("rifle"), "factory");
  p.set_weapon_skin("rifle", "crimson_pulse");
  // Choosing "factory" explicitly is stored as an entry like any other skin, which is why two
  // entries are counted below.
  p.set_weapon_skin("shotgun", "factory");
  p.set_weapon_skin("rifle", "gold_standard");  // replaced in place: rifle stays first
  EXPECT_EQ(p.get_weapon_skin("rifle"), "gold_standard");
  EXPECT_EQ(p.weapon_skins.begin()->first, "rifle");
  EXPECT_EQ(p.weapon_skins.size(), 2u);
}

}  // namespace
