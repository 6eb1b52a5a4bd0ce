// The reverb presets: 27 named rows from "Off", with every field as the scenes expect it.
#include "sound/ReverbPresetTable.h"

#include <gtest/gtest.h>

#include <cstring>

// Row numbers are part of the contract here: each preset is checked by position, for its name and
// for the environment number stored in its properties.
TEST(ReverbPresetTableTest, NamesRunFromOffToPsychotic)
{
    // The array takes its size from kCount. With fewer than 27 rows the list would not compile,
    // and with more the extra entries would be null and fail the name comparison.
    const char* const names[ReverbPresetTable::kCount] = {
        "Off", "Generic", "Padded Cell", "Room", "Bathroom", "Living Room", "Stone Room", "Auditorium",
        "Concert Hall", "Cave", "Arena", "Hangar", "Carpeted Hallway", "Hallway", "Stone Corridor", "Alley",
        "Forest", "City", "Mountains", "Quarry", "Plain", "Parking Lot", "Sewer Pipe", "Underwater", "Drugged",
        "Dizzy", "Psychotic"};
    for (int32_t i = 0; i < ReverbPresetTable::kCount; ++i) {
        EXPECT_STREQ(ReverbPresetTable::Get(i).mName.c_str(), names[i]) << i;
        // Index 0 is off; the others are the environments 0 to 25 in order.
        EXPECT_EQ(ReverbPresetTable::Get(i).mProperties.environment, i - 1) << i;
    }
    // The valid range is 0 to 26. The -1 that row 0 stores as its environment is not itself an
    // index, and 27 is one past "Psychotic".
    EXPECT_FALSE(ReverbPresetTable::IsValidIndex(-1));
    EXPECT_FALSE(ReverbPresetTable::IsValidIndex(27));
}

TEST(ReverbPresetTableTest, FieldsSharedByEveryRow)
{
    for (int32_t i = 0; i < ReverbPresetTable::kCount; ++i) {
        const audio::ReverbProperties& p = ReverbPresetTable::Get(i).mProperties;
        // Adds the row number to a failure in the checks below, which don't print it themselves.
        SCOPED_TRACE(i);
        EXPECT_EQ(p.instance, 0);
        EXPECT_EQ(p.roomLF, 0);
        // Exact comparison holds for the floats in this test because 0, 1, -5, 250 and 5000 all
        // have exact binary forms.
        EXPECT_EQ(p.decayLFRatio, 1.0f);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(p.reflectionsPan[axis], 0.0f);
            EXPECT_EQ(p.reverbPan[axis], 0.0f);
        }
        EXPECT_EQ(p.airAbsorptionHF, -5.0f);
        EXPECT_EQ(p.hfReference, 5000.0f);
        EXPECT_EQ(p.lfReference, 250.0f);
        EXPECT_EQ(p.roomRolloffFactor, 0.0f);
    }
}

TEST(ReverbPresetTableTest, RowsHoldAllTheirFields)
{
    // Field by field, in layout order.
    const audio::ReverbProperties expected[] = {
        {0, -1, 7.5f, 1.0f, -10000, -10000, 0, 1.0f, 1.0f, 1.0f, -2602, 0.007f, {0, 0, 0}, 200, 0.011f, {0, 0, 0},
         0.25f, 0.0f, 0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 0.0f, 0.0f, 0x33F},
        {0, 10, 50.3f, 1.0f, -1000, -1000, 0, 10.05f, 0.23f, 1.0f, -602, 0.02f, {0, 0, 0}, 198, 0.03f, {0, 0, 0},
         0.25f, 0.0f, 0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x3F},
        {0, 15, 38.0f, 0.3f, -1000, -3300, 0, 1.49f, 0.54f, 1.0f, -2560, 0.162f, {0, 0, 0}, -229, 0.088f, {0, 0, 0},
         0.125f, 1.0f, 0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 79.0f, 100.0f, 0x3F},
        {0, 18, 17.5f, 1.0f, -1000, -1000, 0, 1.49f, 0.83f, 1.0f, -10000, 0.061f, {0, 0, 0}, 500, 0.025f, {0, 0, 0},
         0.125f, 0.7f, 0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x3F},
        {0, 22, 1.8f, 1.0f, -1000, -4000, 0, 1.49f, 0.1f, 1.0f, -449, 0.007f, {0, 0, 0}, 1700, 0.011f, {0, 0, 0},
         0.25f, 0.0f, 1.18f, 0.348f, -5.0f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x3F},
        {0, 25, 1.0f, 0.5f, -1000, -151, 0, 7.56f, 0.91f, 1.0f, -626, 0.02f, {0, 0, 0}, 774, 0.03f, {0, 0, 0},
         0.25f, 0.0f, 4.0f, 1.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x1F},
    };
    // The table row each entry of expected stands for, in the same order, so the two lists must
    // grow together. The second field confirms the pairing, being the row less one: row 11 holds
    // environment 10.
    const int32_t rows[] = {0, 11, 16, 19, 23, 26};
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Comparing bytes covers the whole struct without naming its fields. It is stricter than
        // ==, since 0.0f and -0.0f differ, and a failure names the row but not the field.
        EXPECT_EQ(std::memcmp(&ReverbPresetTable::Get(rows[i]).mProperties, &expected[i], sizeof(expected[i])), 0)
            << ReverbPresetTable::Get(rows[i]).mName.c_str();
    }
}
