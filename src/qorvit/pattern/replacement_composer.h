// The bytes written in place of one hit when the new pattern copies or adds.
#pragma once

#include <string>

namespace qorvit {

/// The compiled new pattern with its joker positions filled from the found bytes and its
/// addends added to them with carry; exactly as long as newString.
std::string composeReplacement(const std::string& newString, const std::string& newMask,
                               const std::string& hitBytes);

}  // namespace qorvit
