/*
 * Defines the language code's single joint table and checks that each slot is named.
 */
#include "language/LanguageJoints.h"

#include <iterator>

LanguageJoints LanguageJoints::sJoints;
const JointTable LanguageJoints::kTable{"LanguageJoints", &sJoints, sizeof(LanguageJoints), LanguageJoints::kNames};
static_assert(sizeof(LanguageJoints) == std::size(LanguageJoints::kNames) * sizeof(JointTable::Slot));
