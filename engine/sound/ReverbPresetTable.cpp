/*
 * Expands a compact constant table into full reverb property sets and hands them out by index. A
 * row holds only what varies between presets, and MakePreset adds the values they share. The first
 * call of Get builds the whole array; later calls only look up a row in it.
 */
#include "sound/ReverbPresetTable.h"

#include <array>

namespace {

// The fields that differ between presets, in table order; the rest are the same in every row.
struct Row {
    // A pointer to a literal keeps the row a compile-time constant; MakePreset turns it into a
    // String at run time.
    const char* name;
    // One less than the row's index: -1 in row 0, 25 in row 26. The two are easily confused, and
    // Get takes the row's index.
    int32_t environment;
    float envSize, envDiffusion;
    int32_t room, roomHF;
    float decayTime, decayHFRatio;
    int32_t reflections;
    float reflectionsDelay;
    int32_t reverb;
    // diffusion and density run up to 100 in the rows, while envDiffusion above stays within 0 to
    // 1.
    float reverbDelay, echoTime, echoDepth, modulationTime, modulationDepth, diffusion, density;
    uint32_t flags;
};

// Values are matched to fields by position, so a field added or moved in Row needs the same change
// in each line. A surplus row does not compile, but a missing one would be zero-filled without an
// error and leave a null name. Scenes choose by index, so reordering rows changes the preset they
// get.
constexpr Row kRows[ReverbPresetTable::kCount] = {
    {"Off", -1, 7.5f, 1.0f, -10000, -10000, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0x33F},
    {"Generic", 0, 7.5f, 1.0f, -1000, -100, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Padded Cell", 1, 1.4f, 1.0f, -1000, -6000, 0.17f, 0.1f, -1204, 0.001f, 207, 0.002f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Room", 2, 1.9f, 1.0f, -1000, -454, 0.4f, 0.83f, -1646, 0.002f, 53, 0.003f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Bathroom", 3, 1.4f, 1.0f, -1000, -1200, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 60.0f, 0x3F},
    {"Living Room", 4, 2.5f, 1.0f, -1000, -6000, 0.5f, 0.1f, -1376, 0.003f, -1104, 0.004f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Stone Room", 5, 11.6f, 1.0f, -1000, -300, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Auditorium", 6, 21.6f, 1.0f, -1000, -476, 4.32f, 0.59f, -789, 0.02f, -289, 0.03f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Concert Hall", 7, 19.6f, 1.0f, -1000, -500, 3.92f, 0.7f, -1230, 0.02f, -2, 0.029f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Cave", 8, 14.6f, 1.0f, -1000, 0, 2.91f, 1.3f, -602, 0.015f, -302, 0.022f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x1F},
    {"Arena", 9, 36.2f, 1.0f, -1000, -698, 7.24f, 0.33f, -1166, 0.02f, 16, 0.03f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Hangar", 10, 50.3f, 1.0f, -1000, -1000, 10.05f, 0.23f, -602, 0.02f, 198, 0.03f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Carpeted Hallway", 11, 1.9f, 1.0f, -1000, -4000, 0.3f, 0.1f, -1831, 0.002f, -1630, 0.03f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Hallway", 12, 1.8f, 1.0f, -1000, -300, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Stone Corridor", 13, 13.5f, 1.0f, -1000, -237, 2.7f, 0.79f, -1214, 0.013f, 395, 0.02f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Alley", 14, 7.5f, 0.3f, -1000, -270, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 0.125f, 0.95f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Forest", 15, 38.0f, 0.3f, -1000, -3300, 1.49f, 0.54f, -2560, 0.162f, -229, 0.088f, 0.125f, 1.0f, 0.25f, 0.0f, 79.0f, 100.0f, 0x3F},
    {"City", 16, 7.5f, 0.5f, -1000, -800, 1.49f, 0.67f, -2273, 0.007f, -1691, 0.011f, 0.25f, 0.0f, 0.25f, 0.0f, 50.0f, 100.0f, 0x3F},
    {"Mountains", 17, 100.0f, 0.27f, -1000, -2500, 1.49f, 0.21f, -2780, 0.3f, -1434, 0.1f, 0.25f, 1.0f, 0.25f, 0.0f, 27.0f, 100.0f, 0x1F},
    {"Quarry", 18, 17.5f, 1.0f, -1000, -1000, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 0.125f, 0.7f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F},
    {"Plain", 19, 42.5f, 0.21f, -1000, -2000, 1.49f, 0.5f, -2466, 0.179f, -1926, 0.1f, 0.25f, 1.0f, 0.25f, 0.0f, 21.0f, 100.0f, 0x3F},
    {"Parking Lot", 20, 8.3f, 1.0f, -1000, 0, 1.65f, 1.5f, -1363, 0.008f, -1153, 0.012f, 0.25f, 0.0f, 0.25f, 0.0f, 100.0f, 100.0f, 0x1F},
    {"Sewer Pipe", 21, 1.7f, 0.8f, -1000, -1000, 2.81f, 0.14f, 429, 0.014f, 1023, 0.021f, 0.25f, 0.0f, 0.25f, 0.0f, 80.0f, 60.0f, 0x3F},
    {"Underwater", 22, 1.8f, 1.0f, -1000, -4000, 1.49f, 0.1f, -449, 0.007f, 1700, 0.011f, 0.25f, 0.0f, 1.18f, 0.348f, 100.0f, 100.0f, 0x3F},
    {"Drugged", 23, 1.9f, 0.5f, -1000, 0, 8.39f, 1.39f, -115, 0.002f, 985, 0.03f, 0.25f, 0.0f, 0.25f, 1.0f, 100.0f, 100.0f, 0x1F},
    {"Dizzy", 24, 1.8f, 0.6f, -1000, -400, 17.23f, 0.56f, -1713, 0.02f, -613, 0.03f, 0.25f, 1.0f, 0.81f, 0.31f, 100.0f, 100.0f, 0x1F},
    {"Psychotic", 25, 1.0f, 0.5f, -1000, -151, 7.56f, 0.91f, -626, 0.02f, 774, 0.03f, 0.25f, 0.0f, 4.0f, 1.0f, 100.0f, 100.0f, 0x1F},
};

// Joins a row's values with the fixed ones that no row holds. To let a fixed value vary between
// presets, move it into Row and give it a value in each line of kRows.
ReverbPreset MakePreset(const Row& row)
{
    ReverbPreset preset;
    preset.mName = row.name;
    audio::ReverbProperties& p = preset.mProperties;
    p.instance = 0;
    p.environment = row.environment;
    p.envSize = row.envSize;
    p.envDiffusion = row.envDiffusion;
    p.room = row.room;
    p.roomHF = row.roomHF;
    p.roomLF = 0;
    p.decayTime = row.decayTime;
    // A ratio to decayTime, not a time of its own: Cave's 1.3 with a decayTime of 2.91 stands for
    // highs that last about 3.8 seconds.
    p.decayHFRatio = row.decayHFRatio;
    p.decayLFRatio = 1.0f;
    p.reflections = row.reflections;
    p.reflectionsDelay = row.reflectionsDelay;
    p.reflectionsPan[0] = p.reflectionsPan[1] = p.reflectionsPan[2] = 0.0f;
    p.reverb = row.reverb;
    p.reverbDelay = row.reverbDelay;
    p.reverbPan[0] = p.reverbPan[1] = p.reverbPan[2] = 0.0f;
    p.echoTime = row.echoTime;
    p.echoDepth = row.echoDepth;
    p.modulationTime = row.modulationTime;
    p.modulationDepth = row.modulationDepth;
    p.airAbsorptionHF = -5.0f;
    p.hfReference = 5000.0f;
    p.lfReference = 250.0f;
    p.roomRolloffFactor = 0.0f;
    p.diffusion = row.diffusion;
    p.density = row.density;
    p.flags = row.flags;
    return preset;
}

} // namespace

const ReverbPreset& ReverbPresetTable::Get(int32_t index)
{
    // The lambda runs once, on the first call, and another thread arriving meanwhile waits for it.
    // The array then stays unchanged until the program exits, so the returned references can be
    // kept that long.
    static const std::array<ReverbPreset, kCount> table = [] {
        std::array<ReverbPreset, kCount> rows;
        for (int32_t i = 0; i < kCount; ++i)
            rows[size_t(i)] = MakePreset(kRows[i]);
        return rows;
    }();
    // The range is checked before the cast, since -1 as a size_t would be a huge index. Both -1
    // and 27 give row 0.
    return table[size_t(IsValidIndex(index) ? index : kOff)];
}
