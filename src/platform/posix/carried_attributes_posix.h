// What a copy takes of the file it is made from on POSIX: owner, group, permission bits,
// the access ACL and the other extended attributes. They are read from the open file when
// the copy is created and given to the copy after its last write, in an order in which no
// step grants more than the end result does.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/directory.h"

namespace platform {

class CarriedAttributes {
 public:
  /// Reads what purpose carries from the open file sourceFd (-1: nothing to read). A
  /// failure to read is kept and reported by applyTo.
  CarriedAttributes(int sourceFd, const FileState& model, CopyPurpose purpose);

  /// Gives them to the open file fd. Returns 0, or errno of the first thing that could
  /// not be read or carried.
  int applyTo(int fd) const;

  /// Takes from the open file fd what applyTo gave it that lets it run with more rights
  /// (set-ID bits, a file capability); leaves the rest. Returns 0 or errno.
  int dropPrivilegesOf(int fd) const;
  /// True when applyTo gives something that dropPrivilegesOf would take.
  bool grantsPrivileges() const;

 private:
  int applyOwner(int fd) const;
  int applyExtended(int fd) const;
  int applyPermissions(int fd) const;

  FileState model_;
  CopyPurpose purpose_;
  /// The extended attributes to carry, by name, file capabilities among them.
  std::vector<std::pair<std::string, std::string>> extended_;
  int readError_ = 0;
};

}  // namespace platform
