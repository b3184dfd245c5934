/*
 * Names question kinds from their rules and picks the setting block in force, giving an empty
 * static block for a number outside 1..MaxSettingBlocks.
 */
#include "teststore.h"

#include "kindrules.h"

const char* KindName(QuestionKind kind) {
    return RulesOf(kind).Name;
}

const TTestSett& TestSlot::SettingInForce() const {
    static const TTestSett none;
    if (ChosenSetting < 1 || ChosenSetting > Limits::MaxSettingBlocks)
        return none;
    return Settings.Setts[static_cast<std::size_t>(ChosenSetting)];
}
