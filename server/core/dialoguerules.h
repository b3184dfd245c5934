#pragma once

#include "serverconfig.h"

#include <cstdint>

/// The run's rules of time and order for every examinee's dialogue, as server.ini sets them.
struct DialogueRules {
    int64_t OutageGraceMs = 0;   // how long one outage stops the clock (OUTAGEGRACE)
    bool ShuffleAnswers = false; // choice variants and matching right columns per examinee (SHUFFLEANSWERS)
};

inline DialogueRules DialogueRulesOf(const ServerConfig& config) {
    return DialogueRules{int64_t{config.OutageGraceSeconds} * 1000, config.ShuffleAnswers};
}
