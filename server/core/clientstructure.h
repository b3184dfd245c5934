#pragma once

#include "capacities.h"
#include "lineframer.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

/// Per-test, per-question marks of one examinee: Marks[t][q] is set when question q (its number in the
/// test file) of test t was answered right. Both indices from 1, element 0 unused. Bits: every
/// connection's record and every finished examinee holds one, and as integers they were most of a
/// station's memory on the server.
using TMarks = std::array<std::bitset<Limits::MaxQuestions + 1>, Limits::MaxTests + 1>;

/// The record of one dialogue connection: where the examinee is in the dialogue, the scores kept
/// while judging, and the receive buffer. A fresh record is at stage 1 of test 1 with an empty name
/// and no points or marks; it is never reused for another connection.
struct TClientStructure {
    std::string Name;
    int32_t TestNo = 1;
    int32_t QuestionPos = 1;                            // place in QuestionOrder of the next question
    std::array<int32_t, Limits::MaxTests + 1> Points{}; // [1..10]
    int32_t RightAnswers = 0;
    int32_t MaxPoints = 0;
    TMarks Marks{};
    std::array<int32_t, Limits::MaxQuestions + 1> QuestionOrder{}; // [1..500]: file numbers in asking order
    std::array<int32_t, Limits::MaxItems + 1> ItemOrder{};         // [1..11]: item sent in place i
    LineFramer InBuf{Limits::DialogueBufferLimit};
    uint8_t Stage = 1;
};
