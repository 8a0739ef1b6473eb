// The names of the run's temporary copies, and the search for one that is free.
#pragma once

#include <functional>
#include <string>

namespace platform {

/// How many fresh names are tried before the creation of a temporary copy gives up.
constexpr int kTemporaryNameAttempts = 64;

/// A fresh temporary name: ".qorvit-", 16 random hexadecimal digits, ".tmp". It has the
/// same short length whatever the copied file is called, so that it never exceeds a file
/// system's limit on names; the dot keeps it out of sight, and it never looks like a result.
std::string temporaryName();

/// True when name has exactly the form of temporaryName (lower-case digits): a copy that a
/// run was writing when it was ended, never a result.
bool isTemporaryName(const std::string& name);

/// Calls tryCreate with fresh temporary names until it creates a file under one (it
/// returns true) and returns that name. tryCreate returns false when the name is taken and
/// raises IoError for any other refusal. After kTemporaryNameAttempts taken names, raises
/// IoError(nameTakenCode).
std::string createUnderFreshName(const std::function<bool(const std::string&)>& tryCreate,
                                 int nameTakenCode);

}  // namespace platform
