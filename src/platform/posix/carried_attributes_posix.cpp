// The copy is its creator's alone (mode 0600) while it is written; everything it takes of
// its file comes at the end. The order matters: a change of owner clears the set-ID bits
// and file capabilities, and so does every write, so the owner comes first and the
// capabilities last; the ACL comes before the permission bits, which then only add the
// set-ID bits to what the ACL set.
#include "platform/posix/carried_attributes_posix.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace platform {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kCapability = "security.capability";
constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;

// The value of one attribute of fd; nothing when it has none. Raises nothing: a failure
// is left in error. A value that grows between the two calls is asked for again.
std::optional<std::string> attributeOf(int fd, const char* name, int& error) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0) {
      if (errno != ENODATA && errno != ENOTSUP) error = errno;
      return std::nullopt;
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) {
      if (errno != ENODATA) error = errno;
      return std::nullopt;
    }
  }
}

// The names of fd's extended attributes, those the process may see.
std::vector<std::string> attributeNames(int fd, int& error) {
  std::vector<std::string> names;
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno != ENOTSUP) error = errno;
      return names;
    }
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) {
      error = errno;
      return names;
    }
    // Names end in a zero byte each.
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::size_t end = list.find('\0', at);
      if (end == std::string::npos || end >= static_cast<std::size_t>(got)) break;
      if (end > at) names.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return names;
  }
}

}  // namespace

CarriedAttributes::CarriedAttributes(int sourceFd, const FileState& model, CopyPurpose purpose)
    : model_(model), purpose_(purpose) {
  if (sourceFd < 0) {
    // A replacement that cannot read what the file was cannot keep it.
    if (purpose == CopyPurpose::kReplacement) readError_ = EBADF;
    return;
  }
  std::vector<std::string> names;
  if (purpose == CopyPurpose::kReplacement) {
    names = attributeNames(sourceFd, readError_);
  } else {
    names.push_back(kAccessAcl);
  }
  for (const std::string& name : names) {
    if (auto value = attributeOf(sourceFd, name.c_str(), readError_)) {
      extended_.emplace_back(name, std::move(*value));
    }
  }
}

int CarriedAttributes::applyTo(int fd) const {
  if (readError_ != 0) return readError_;
  if (const int error = applyOwner(fd)) return error;
  if (const int error = applyExtended(fd)) return error;
  if (const int error = applyPermissions(fd)) return error;
  // Last: every change before may have cleared them.
  for (const auto& [name, value] : extended_) {
    if (name == kCapability && fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
      return errno;
    }
  }
  return 0;
}

bool CarriedAttributes::grantsPrivileges() const {
  if (purpose_ == CopyPurpose::kCopy) return false;  // a copy never takes them
  if ((static_cast<mode_t>(model_.permissions) & kSetIdBits) != 0) return true;
  return std::any_of(extended_.begin(), extended_.end(),
                     [](const auto& attribute) { return attribute.first == kCapability; });
}

int CarriedAttributes::dropPrivilegesOf(int fd) const {
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  if ((info.st_mode & kSetIdBits) != 0 && fchmod(fd, info.st_mode & 07777 & ~kSetIdBits) != 0) {
    return errno;
  }
  if (fremovexattr(fd, kCapability) != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
  return 0;
}

int CarriedAttributes::applyOwner(int fd) const {
  if (model_.owner < 0) return 0;
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  const auto owner = static_cast<uid_t>(model_.owner);
  const auto group = static_cast<gid_t>(model_.group);
  if (info.st_uid == owner && info.st_gid == group) return 0;
  if (purpose_ == CopyPurpose::kCopy) {
    // A copy is its maker's file; as root it keeps the file's owner where the file system
    // has owners at all.
    if (geteuid() == 0) (void)fchown(fd, owner, group);
    return 0;
  }
  return fchown(fd, owner, group) == 0 ? 0 : errno;
}

int CarriedAttributes::applyExtended(int fd) const {
  bool aclCarried = false;
  for (const auto& [name, value] : extended_) {
    if (name == kCapability) continue;
    if (name == kAccessAcl) aclCarried = true;
    // An attribute the copy was given already (a security label) is left as it is.
    int ignored = 0;
    if (attributeOf(fd, name.c_str(), ignored) == value) continue;
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
  }
  // An ACL that the copy inherited from its directory's default ACL, where the file had
  // none, would grant what the file did not.
  if (!aclCarried && fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
    return errno;
  }
  return 0;
}

int CarriedAttributes::applyPermissions(int fd) const {
  mode_t wanted = static_cast<mode_t>(model_.permissions) & 07777;
  if (purpose_ == CopyPurpose::kCopy) wanted &= ~kSetIdBits;
  if (fchmod(fd, wanted) != 0) return errno;
  if (purpose_ == CopyPurpose::kCopy) return 0;
  // The system drops a set-group-ID bit that the process may not set without a word.
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  return (info.st_mode & 07777) == wanted ? 0 : EPERM;
}

}  // namespace platform
