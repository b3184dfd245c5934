#pragma once

#include <cstddef>

/// Fixed capacities of the system. Exceeding one is an error with its own text, never an
/// out-of-bounds write.
namespace Limits {
inline constexpr int MaxTests = 10;              // tests of one testing (store slots 1..10)
inline constexpr int PreviewSlot = 0;            // store slot of the console's settings preview
inline constexpr int MaxSettingBlocks = 100;     // setting blocks of one test
inline constexpr int MaxGrades = 10;             // grades of one scale
inline constexpr int DifficultyLevels = 5;       // difficulties 0..4
inline constexpr int MaxQuestions = 500;         // questions of one test
inline constexpr int MaxItems = 11;              // answers, left items, right items of one question
inline constexpr int MaxPictureEntries = 165000; // picture library registrations
inline constexpr int MaxClientThemes = 10;       // themes the station keeps
// pictures one question may name: its own and every item of both columns of a matching question
inline constexpr int MaxQuestionPictures = 1 + 2 * MaxItems;
inline constexpr std::size_t DialogueBufferLimit = 64 * 1024; // unsplit bytes of a dialogue connection
inline constexpr std::size_t PictureBufferLimit = 4 * 1024;   // unsplit bytes of a picture connection
} // namespace Limits
